/*
 * Fills the store with generated projects so the project list can be tried in a development build.
 * fillFromEnvironment returns early unless the build, a positive count in the variable, a saved
 * user and an empty project list all agree, then passes the count, capped, to fill. fill builds
 * each project from eight rotating words and modulo patterns, makes its folder and inserts it
 * under a clock override, so the projects' times fall a minute apart and end just before now.
 */
#include "sample_projects.h"

#include <QDir>

#include "build_settings.h"
#include "preferences/pref.h"
#include "utils/clock.h"
#include "utils/database_util.h"
#include "utils/file_util.h"
#include "utils/log_util.h"

namespace app {

int SampleProjects::fillFromEnvironment() {
    // A set but non-numeric value is caught next by ok, and zero or a negative count also returns
    // 0.
    if (!build_settings::kDevelopmentBuild || !qEnvironmentVariableIsSet(kVariable)) return 0;
    bool ok = false;
    const int count = qEnvironmentVariableIntValue(kVariable, &ok);
    if (!ok || count <= 0) return 0;
    // Without a saved session the projects would belong to nobody and never show in the list.
    if (PrefUtil::getString(QStringLiteral("userId")).value_or(QString()).isEmpty()) {
        LogUtil::info("sampleProjects", QStringLiteral("no saved session: sign in once, then start again"));
        return 0;
    }
    // A non-empty result for no keyword over all scenes means the store already holds projects,
    // and then nothing is added.
    if (!DatabaseUtil::searchProjects({}, true, 0, QStringLiteral("updateTime"), QStringLiteral("all")).isEmpty())
        return 0;
    // The count is capped at kMaximum, so 250000 becomes 100000.
    return fill(std::min(count, kMaximum));
}

int SampleProjects::fill(int count) {
    const char* const words[] = {"周会", "Review", "访谈", "Lecture", "项目同步", "Budget", "课堂笔记", "Design"};
    // Starting count minutes back puts the last sample one minute before now: with 10 projects the
    // first is 600 s back and the tenth 60 s back.
    const QDateTime start = Clock::now().addSecs(-60LL * count);
    const QString root = FileUtil::getRealPath();
    // The list shows the signed-in user's projects: the samples belong to the saved session's user.
    const QString userId = PrefUtil::getString(QStringLiteral("userId")).value_or(QString());
    int made = 0;
    for (int i = 0; i < count; ++i) {
        ProjectInfo p;
        // A word cycles from the eight, plus a 1-based number: i = 9 gives the second word and the
        // number 10.
        p.fileName = QStringLiteral("%1 %2").arg(QString::fromUtf8(words[i % 8])).arg(i + 1);
        // When i is divisible by 3 the project is translation, otherwise transcribe; even i is
        // media and odd i is meeting.
        p.scene = i % 3 ? QStringLiteral("transcribe") : QStringLiteral("translation");
        p.mode = i % 2 ? QStringLiteral("meeting") : QStringLiteral("media");
        // When i is divisible by 4 the summary is empty.
        p.summary = i % 4 ? QStringLiteral("第 %1 段示例摘要 sample summary").arg(i + 1) : QString();
        p.duration = 1000LL * (30 + i % 3600);
        p.size = 32000LL * (30 + i % 3600);
        p.userId = userId;
        // The index padded to 12 digits keeps each fileId distinct: i = 7 ends in 000000000007.
        p.fileId = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QChar('0'));
        p.srcLanguage = QStringLiteral("cn");
        p.path = QDir(root).filePath(QStringLiteral("samples/") + FileUtil::sanitizeFileName(p.fileName));
        p.complete = true;
        // If the folder cannot be made, the project is skipped, so made can be less than count.
        if (!QDir().mkpath(p.path)) continue;
        const QDateTime when = start.addSecs(60LL * i);
        // Each insert sees its own time through the override, which is cleared once after the
        // loop.
        Clock::setOverride([when] { return when; });
        try {
            DatabaseUtil::insertProject(p);
            ++made;
        } catch (const std::exception& e) {
            // A failed insert is logged and not counted, and the loop goes on with the next
            // project.
            LogUtil::error("sampleProjects", "insert failed: " + QString::fromUtf8(e.what()));
        }
    }
    Clock::setOverride({});
    LogUtil::info("sampleProjects", QStringLiteral("made %1 sample projects").arg(made));
    return made;
}

}  // namespace app
