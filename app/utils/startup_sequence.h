#pragma once
// Runs named steps one after another; each finishes before the next starts. The first failure
// stops the sequence and is reported with the step's name.
#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace app {

class StartupSequence {
public:
    using Failure = std::optional<QString>;  // nothing means the step succeeded
    using AsyncStep = std::function<QFuture<Failure>()>;
    using SyncStep = std::function<Failure()>;

    void addAsync(QString name, AsyncStep step);
    void add(QString name, SyncStep step);
    // Runs the steps; `done` gets nothing on success or "<step>: <reason>".
    void run(std::function<void(Failure)> done);
    const QStringList& executed() const { return executed_; }

private:
    void runFrom(size_t index);
    struct Step {
        QString name;
        AsyncStep run;
    };
    std::vector<Step> steps_;
    QStringList executed_;
    std::function<void(Failure)> done_;
};

}  // namespace app
