#pragma once
// What the user is shown when the start-up stops: what failed, the file it concerns and what to
// do, in the interface's language. The view (qml/StartupFailureView.qml) only binds to it.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <optional>

#include "utils/database_util.h"

namespace app {

class StartupFailure : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the start-up")
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString problem MEMBER problem CONSTANT)
    Q_PROPERTY(QString fileLabel MEMBER fileLabel CONSTANT)
    Q_PROPERTY(QString file MEMBER file CONSTANT)
    Q_PROPERTY(QString advice MEMBER advice CONSTANT)
    Q_PROPERTY(QString detailLabel MEMBER detailLabel CONSTANT)
    Q_PROPERTY(QString detail MEMBER detail CONSTANT)
    Q_PROPERTY(QString logLabel MEMBER logLabel CONSTANT)
    Q_PROPERTY(QString logFile MEMBER logFile CONSTANT)
    Q_PROPERTY(QString quitText MEMBER quitText CONSTANT)
public:
    enum class Kind { DatabaseDamaged, DatabaseLocked, DatabaseUnavailable, StepFailed };
    Q_ENUM(Kind)

    // `reason` is the sequence's "<step>: <reason>"; `database` the opening's failure, when the
    // database step failed.
    StartupFailure(const QString& reason, const std::optional<DatabaseUtil::OpenFailure>& database,
                   QObject* parent = nullptr);

    // A damaged file ("file is not a database", "database disk image is malformed"), a lock held
    // by another program, or another reason the file cannot be opened.
    static Kind kindOfSqliteCode(int code);
    // Every text in one block, for the log.
    QString logText() const;
    // Ends the program with the start-up's failure code.
    Q_INVOKABLE void quit();

    Kind kind = Kind::StepFailed;
    QString title, problem, fileLabel, file, advice, detailLabel, detail, logLabel, logFile, quitText;
};

}  // namespace app
