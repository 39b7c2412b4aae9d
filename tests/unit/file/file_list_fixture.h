#pragma once
// A store with generated projects at chosen times, and a project list controller over it.
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QTest>
#include <memory>

#include "loaded_machine.h"
#include "pages/file/file_logic.h"
#include "store/registry.h"
#include "store_fixture.h"
#include "utils/project_file_util.h"

namespace file_testing {

inline void await(QFuture<void> future) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, testing_support::kLoadedMachineWaitMs))
        << "no completion";
}

class FileListTest : public store_test::StoreTest {
protected:
    void TearDown() override {
        logic_.reset();
        app::Registry::clear();
        StoreTest::TearDown();
    }
    // A project stored at `time` (all three times), without a folder.
    app::ProjectInfo add(const QString& name, const QDateTime& time, const QString& scene = "transcribe",
                         const QString& summary = {}) {
        app::Clock::setOverride([time] { return time; });
        app::ProjectInfo p;
        p.fileName = name;
        p.summary = summary;
        p.scene = scene;
        p.mode = "meeting";
        p.fileId = QString("f-%1").arg(++made_);
        p.path = fileRoot() + "/2025/03/01/" + name;
        app::DatabaseUtil::insertProject(p);
        app::Clock::setOverride({});
        return p;
    }
    // A project with its folder, as a recording makes it.
    app::ProjectInfo addWithFolder() {
        return app::ProjectFileUtil::initProjectInfo("transcribe", "meeting", QString("zh"));
    }
    // A file in the project's folder and its row: `type` "audio" or "json", `kind` its audio or
    // JSON type ("mono_wav", "ast_original").
    static void addFile(app::ProjectInfo& p, const QString& name, const QByteArray& bytes, const QString& type,
                        const QString& kind) {
        QFile f(QDir(p.path).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
        app::FileInfo info;
        info.projectInfoId = p.id;
        info.fileType = type;
        (type == "audio" ? info.audioType : info.jsonType) = kind;
        info.filePath = f.fileName();
        app::DatabaseUtil::insertFileInfo(p, info);
    }
    app::FileLogic& logic() {
        if (!logic_) {
            logic_ = std::make_shared<app::FileLogic>();
            logic_->onInit();
        }
        return *logic_;
    }
    app::FileState& state() { return *logic().state(); }
    // Loads pages until paging ends.
    void loadAll() {
        file_testing::await(logic().initProjects());
        while (state().hasMore()) file_testing::await(logic().loadMoreProjects());
    }
    QList<int64_t> listedIds() {
        QList<int64_t> ids;
        for (const auto& p : state().model().rows()) ids << p.id;
        return ids;
    }
    QStringList listedNames() {
        QStringList names;
        for (const auto& p : state().model().rows()) names << p.fileName;
        return names;
    }

    std::shared_ptr<app::FileLogic> logic_;
    int made_ = 0;
};

}  // namespace file_testing
