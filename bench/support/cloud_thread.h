#pragma once
// The service stand-in on a thread of its own, so that its work is not counted in the event
// loop's figures.
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThread>
#include <functional>

#include "fake_cloud.h"

class CloudThread {
public:
    CloudThread() {
        thread_.start();
        context_.moveToThread(&thread_);
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                cloud_ = new fake_cloud::FakeCloud;
                cloud_->start();
                baseUrl = cloud_->baseUrl();
            },
            Qt::BlockingQueuedConnection);
    }
    ~CloudThread() {
        QMetaObject::invokeMethod(
            &context_, [this] { delete cloud_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    CloudThread(const CloudThread&) = delete;
    CloudThread& operator=(const CloudThread&) = delete;

    // Runs `change` on the stand-in's thread and waits for it.
    void run(const std::function<void(fake_cloud::FakeCloud&)>& change) {
        QMetaObject::invokeMethod(
            &context_, [&] { change(*cloud_); }, Qt::BlockingQueuedConnection);
    }

    QString baseUrl;

private:
    QThread thread_;
    QObject context_;
    fake_cloud::FakeCloud* cloud_ = nullptr;
};
