#pragma once
// An overlay presenter for tests: it records the toasts' texts, the snackbars and the dialogs it is
// asked to open, keeps each dialog's answer so the test can press a button, and marks dialogs closed.
#include <QList>
#include <QStringList>
#include <functional>

#include "utils/overlay_presenter.h"

class RecordingPresenter : public app::OverlayPresenter {
public:
    struct Dialog {
        int id;
        app::DialogRequest request;
        std::function<void(app::DialogAnswer)> answer;
        bool open = true;
    };
    RecordingPresenter() { install(this); }
    ~RecordingPresenter() override { uninstall(this); }
    void showToast(const app::ToastRequest& request) override { toasts << request.text; }
    void showSnackbar(const app::SnackbarRequest& request) override { snackbars << request; }
    void openDialog(int id, const app::DialogRequest& request, std::function<void(app::DialogAnswer)> a) override {
        dialogs.append({id, request, std::move(a)});
    }
    void closeDialog(int id) override {
        for (Dialog& d : dialogs)
            if (d.id == id) d.open = false;
    }
    int count(app::DialogKind kind) const {
        int n = 0;
        for (const Dialog& d : dialogs) n += d.request.kind == kind;
        return n;
    }
    Dialog* last(app::DialogKind kind) {
        for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
            if (it->request.kind == kind) return &*it;
        return nullptr;
    }
    QStringList toasts;
    QList<app::SnackbarRequest> snackbars;
    QList<Dialog> dialogs;
};
