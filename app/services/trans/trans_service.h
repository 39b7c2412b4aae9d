#pragma once
// Runs one task of the cloud transcription queue: upload the project's WAV file to the storage
// address the business service grants, register the upload, order a transcription (and a
// translation for a project with a target language), poll the result and store it as the
// project's "smooth" (and "translation") documents. A project that already holds an order id goes
// straight to polling that order, so a retry or a restart never orders again.
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include "api/api_result.h"
#include "models/mirovask/envelopes.h"
#include "models/mirovask/order_models.h"
#include "models/project_info.h"
#include "models/struct/segment.h"
#include "models/trans_task.h"

namespace app {

class TransService : public QObject {
    Q_OBJECT
public:
    // How the order result is polled: "not ready" answers are asked again after `resultPollMs`,
    // at most `maxResultPolls` requests per task run.
    struct Polling {
        int resultPollMs = 3000;
        int maxResultPolls = 1200;  // an hour of "not ready"
    };

    explicit TransService(QObject* parent = nullptr);
    void setPolling(const Polling& polling) { polling_ = polling; }
    const Polling& polling() const { return polling_; }

    // true: done (the documents are written and recorded), or nothing to do (no project, no WAV
    // file); false: a step failed (logged). A failure value (request, reply, database) is an error.
    QFuture<ApiResult<bool>> execute(const TransTask& task);

    // Converts a result into segments and writes them as the project's document of that type
    // (to a temporary name, then renamed), recording it or refreshing its existing record.
    // Throws std::runtime_error when it cannot.
    static void _adapterAndSave(ProjectInfo& project, const QString& jsonType, const IstStruct& result);
    // The result's sentences as segments, with a separator ("\n") where the sentence group or the
    // speaker changes.
    static QList<Segment> _structAdapter(const ProjectInfo& project, const QString& jsonType, const IstStruct& result);

private:
    struct Job;
    using JobPtr = std::shared_ptr<Job>;
    void authorize(const JobPtr& job);
    void upload(const JobPtr& job);
    void registerUpload(const JobPtr& job);
    void order(const JobPtr& job);
    void poll(const JobPtr& job);
    void onResult(const JobPtr& job, const ApiResult<BaseIstResponse<OrderResultResponse>>& reply);
    static void finish(const JobPtr& job, bool done);
    static void fail(const JobPtr& job, const QString& error);
    static void warn(const QString& message);

    Polling polling_;
};

}  // namespace app
