/*
 * Runs a task as a chain of asynchronous steps. execute loads the project and its WAV record, then
 * authorize, upload, registerUpload, order, poll and onResult follow, each started from the
 * previous reply's callback. A shared Job holds the promise and what the steps learn: grant,
 * object id, project id and order id. Each callback captures the pointer, keeping the Job alive
 * until the promise finishes. Each path ends in one finish or fail: finish(false) for a
 * non-success reply code, and fail for a transport error, a reply without data, or a thrown
 * database error.
 */
#include "trans_service.h"

#include <QPromise>
#include <QTimer>

#include "api/business_api.h"
#include "api/cbb_api.h"
#include "lib_account_api/log_mask.h"
#include "utils/database_util.h"
#include "utils/file_util.h"
#include "utils/log_util.h"
#include "utils/project_file_util.h"

namespace app {
namespace {
const QString kTransServiceTag = QStringLiteral("transService");
const QString kOk = QStringLiteral("000000");
const QString kNotReady = QStringLiteral("300008");

// True only for a present, non-empty string; an absent value and "" both count as missing.
bool hasText(const std::optional<QString>& value) { return value && !value->isEmpty(); }
}  // namespace

struct TransService::Job {
    QPromise<ApiResult<bool>> promise;
    TransTask task;
    ProjectInfo project;
    FileInfo audio;
    AuthorizationResponse grant;
    // Counts result requests made for this Job. A new Job is made by every execute, so each retry
    // counts from zero.
    int polls = 0;
    QString suffix() const { return QStringLiteral("%1, projectId: %2").arg(task.id).arg(task.projectId); }
};

TransService::TransService(QObject* parent) : QObject(parent) {}

// Errors from the services may repeat an address with its signed query.
void TransService::warn(const QString& message) {
    LogUtil::warning(kTransServiceTag, account::LogMask::maskText(message));
}

void TransService::finish(const JobPtr& job, bool done) {
    // Reports a value, true or false, and finishes the promise, so the future returned by execute
    // resolves. fail does the same with an error value instead.
    job->promise.addResult(ApiResult<bool>::success(done));
    job->promise.finish();
}

void TransService::fail(const JobPtr& job, const QString& error) {
    job->promise.addResult(ApiResult<bool>::failure(error));
    job->promise.finish();
}

QFuture<ApiResult<bool>> TransService::execute(const TransTask& task) {
    auto job = std::make_shared<Job>();
    job->task = task;
    // The promise is started and its future taken before any step, so every early return still
    // hands back a future that is already finished.
    job->promise.start();
    QFuture<ApiResult<bool>> future = job->promise.future();
    try {
        std::optional<ProjectInfo> project = DatabaseUtil::findProjectById(task.projectId);
        // A missing project or a missing mono WAV counts as done (true), not as an error, so the
        // task manager records it completed instead of retrying.
        if (!project) {
            warn("projectInfo is null, skip trans...... taskId: " + job->suffix());
            finish(job, true);
            return future;
        }
        job->project = *project;
        // The cloud gets the mixed mono WAV, never the Opus packets.
        std::optional<FileInfo> audio;
        for (const FileInfo& file : DatabaseUtil::findByProjectInfoId(project->id))
            if (file.fileType == "audio" && file.audioType.value_or(QString()) == "mono_wav") {
                audio = file;
                break;
            }
        if (!audio) {
            warn("projectInfo is not has audioFile, skip trans...... taskId: " + job->suffix());
            finish(job, true);
            return future;
        }
        job->audio = *audio;
    } catch (const std::exception& e) {
        // A throwing lookup ends the job with an error value, which the task manager counts as a
        // failed attempt.
        fail(job, QString::fromUtf8(e.what()));
        return future;
    }
    if (!job->project.orderId.isEmpty())
        poll(job);  // ordered before (an earlier attempt or run): wait for that order
    else
        authorize(job);
    return future;
}

void TransService::authorize(const JobPtr& job) {
    AuthorizationRequest request{job->audio.size, QStringLiteral("4"), job->audio.fileName};
    BusinessApi::getAuthorization(request).then(
        this, [this, job](const ApiResult<BaseResponse<AuthorizationResponse>>& r) {
            // Each step reads its reply the same way: a transport error becomes an error value, a
            // code other than "000000" is logged and gives false, and a success reply without data
            // is an error value.
            if (!r.ok()) return fail(job, r.error);
            if (r.value->code != kOk) {
                warn("获取上传凭证失败, 无法上传! taskId: " + job->suffix());
                return finish(job, false);
            }
            if (!r.value->data) return fail(job, QStringLiteral("the authorization reply has no data"));
            job->grant = *r.value->data;
            upload(job);
        });
}

void TransService::upload(const JobPtr& job) {
    const AuthorizationResponse& g = job->grant;
    // The signed parameters from the grant go as the query of the upload to the granted URL, and
    // the granted path is passed as the "path" entry.
    const QVariantMap query{{"appId", g.appId},
                            {"accessKeyId", g.accessKeyId},
                            {"utc", g.utc},
                            {"uuid", g.uuid},
                            {"signature", g.signature}};
    CbbApi::uploadFile(job->audio.filePath, {{"path", g.path}}, g.url, query)
        .then(this, [this, job](const ApiResult<StorageBaseResponse<StorageResponseInfo>>& r) {
            if (!r.ok()) return fail(job, r.error);
            if (r.value->code != kOk) {
                warn("调用cbb发起文件上传失败! taskId: " + job->suffix());
                return finish(job, false);
            }
            if (!r.value->data) return fail(job, QStringLiteral("the storage reply has no data"));
            // The storage object id is saved on the file record before registering, so the next
            // step reads it from job->audio.
            job->audio.objectId = r.value->data->objectId;
            try {
                DatabaseUtil::updateFile(job->audio);
            } catch (const std::exception& e) {
                return fail(job, QString::fromUtf8(e.what()));
            }
            registerUpload(job);
        });
}

void TransService::registerUpload(const JobPtr& job) {
    UploadCallbackRequest request;
    // One cloud file entry describes the uploaded object: its name, object id (empty if absent),
    // size and duration.
    request.cloudFileDTOS << UploadCallbackFile{job->audio.fileName, job->audio.objectId.value_or(QString()),
                                                QStringLiteral("1"), job->audio.size, job->audio.duration};
    request.fileName = job->audio.fileName;
    request.fileType = QStringLiteral("0");
    request.equipmentType = QStringLiteral("0");
    request.privateType = QStringLiteral("1");
    // clientFileId carries the project's fileId into the registration.
    request.clientFileId = job->project.fileId;
    request.behaviorType = QStringLiteral("2");
    request.displayType = QStringLiteral("0");
    request.srclanguage = job->project.srcLanguage;
    request.translanguage = job->project.transLanguage;
    request.transcribeState = 0;
    request.recordingMode = QStringLiteral("1");
    BusinessApi::uploadCallback(request).then(
        this, [this, job](const ApiResult<BaseResponse<UploadCallbackResponse>>& r) {
            if (!r.ok()) return fail(job, r.error);
            if (r.value->code != kOk) {
                warn("文件回调失败, 转写失败! taskId: " + job->suffix());
                return finish(job, false);
            }
            if (!r.value->data) return fail(job, QStringLiteral("the upload callback reply has no data"));
            // The server's projectId is stored in the database before the order is created.
            job->project.projectId = r.value->data->projectId;
            try {
                DatabaseUtil::updateProject(job->project);
            } catch (const std::exception& e) {
                return fail(job, QString::fromUtf8(e.what()));
            }
            order(job);
        });
}

void TransService::order(const JobPtr& job) {
    // The order needs a duration and a source language. Without them the job ends with an error
    // value before any request is sent.
    if (!job->audio.duration || !hasText(job->project.srcLanguage))
        return fail(job, QStringLiteral("the audio duration or the source language is missing"));
    OrderCreateRequest request;
    request.orderType = 1;
    request.orderName = job->project.fileName;
    request.orderFrom = 6;
    request.files = QList<OrderCreateFile>{
        {job->audio.fileName, job->audio.size, *job->audio.duration, job->audio.objectId.value_or(QString())}};
    request.language = job->project.srcLanguage;
    request.roleType = 0;
    request.subtitleCount = 14;
    request.outputType = 1;
    request.procType = 1;
    // A translation is requested only for a non-empty target language. onResult then also waits
    // for a translation.
    if (hasText(job->project.transLanguage)) request.translateLanguage = job->project.transLanguage;
    BusinessApi::createIstOrder(request).then(this,
                                              [this, job](const ApiResult<BaseIstResponse<OrderCreateResponse>>& r) {
                                                  if (!r.ok()) return fail(job, r.error);
                                                  if (r.value->code != kOk) {
                                                      warn("创建订单失败, 转写失败! taskId: " + job->suffix());
                                                      return finish(job, false);
                                                  }
                                                  if (!r.value->biz)
                                                      return fail(job, QStringLiteral("the order reply has no biz"));
                                                  // The order id is stored before the first poll. On a
                                                  // retry or restart, execute finds it and polls that
                                                  // order instead of ordering again.
                                                  job->project.orderId = r.value->biz->orderId;
                                                  try {
                                                      DatabaseUtil::updateProject(job->project);
                                                  } catch (const std::exception& e) {
                                                      return fail(job, QString::fromUtf8(e.what()));
                                                  }
                                                  poll(job);
                                              });
}

void TransService::poll(const JobPtr& job) {
    ++job->polls;
    BusinessApi::getIstOrderResult(job->project.orderId)
        .then(this, [this, job](const ApiResult<BaseIstResponse<OrderResultResponse>>& r) { onResult(job, r); });
}

void TransService::onResult(const JobPtr& job, const ApiResult<BaseIstResponse<OrderResultResponse>>& r) {
    // Problems at the result stage finish the job with false rather than an error value; the task
    // manager retries false as well.
    auto exception = [&](const QString& error) {
        warn("获取订单结果时发生异常: " + error);
        finish(job, false);
    };
    if (!r.ok()) return exception(r.error);
    const QString& code = r.value->code;
    // A translation that is not in the reply yet counts as a result that is not ready.
    bool ready = code == kOk;
    const bool translate = hasText(job->project.transLanguage);
    // Example: for a project with a target language, a "000000" reply holding a transcript but no
    // translation is treated as not ready and polled again.
    if (ready && r.value->biz && r.value->biz->transcriptResult && translate && !r.value->biz->translateResult)
        ready = false;
    if (ready) {
        const std::optional<OrderResultResponse>& biz = r.value->biz;
        // A ready reply must carry biz and a transcript; otherwise the job ends false.
        if (!biz) return exception(QStringLiteral("the result reply has no biz"));
        if (!biz->transcriptResult) return exception(QStringLiteral("the result has no transcriptResult"));
        try {
            // Both documents are on disk and recorded before the task reports success.
            _adapterAndSave(job->project, QStringLiteral("smooth"), IstStruct::fromJson(*biz->transcriptResult));
            if (translate)
                _adapterAndSave(job->project, QStringLiteral("translation"),
                                IstStruct::fromJson(*biz->translateResult));
        } catch (const std::exception& e) {
            return exception(QString::fromUtf8(e.what()));
        }
        return finish(job, true);
    }
    // "000000" reaches here only while the translation is still missing. With the defaults (3000
    // ms, 1200 polls), the 1200th not-ready answer ends the job false, about an hour after the
    // first poll.
    if (code == kNotReady || code == kOk) {
        if (job->polls >= polling_.maxResultPolls) {
            warn(QStringLiteral("获取订单结果超时! taskId: %1, polls: %2").arg(job->suffix()).arg(job->polls));
            return finish(job, false);
        }
        // The next poll is tied to this object through the timer's context, so it is not run once
        // the service is destroyed.
        QTimer::singleShot(polling_.resultPollMs, this, [this, job] { poll(job); });
        return;
    }
    // Any other code ends the job false without further polling.
    warn("获取订单结果失败! taskId: " + job->suffix() + ", code: " + code);
    finish(job, false);
}

QList<Segment> TransService::_structAdapter(const ProjectInfo& project, const QString& jsonType,
                                            const IstStruct& result) {
    QList<Segment> segments;
    // A result without datalist gives no segments.
    if (!result.datalist) return segments;
    // Each separator is a final segment holding only a newline.
    const Segment separator{QStringLiteral("\n"), Attribute({.isFinal = true})};
    QString lastSentence;
    QString lastSpeaker;
    for (const IstStructInfo& entry : *result.datalist) {
        // An entry without si compares as "null". Only entries with si move the sentence key, so
        // an entry without si after group "1" gets a separator, and a following si 1 entry does
        // not.
        const QString sentence = entry.si ? QString::number(*entry.si) : QStringLiteral("null");
        const QString speaker = entry.rlName.value_or(QString());
        // The first entry seeds both keys, so no separator comes before it.
        if (lastSentence.isEmpty()) lastSentence = sentence;
        if (lastSpeaker.isEmpty()) lastSpeaker = speaker;
        if (!lastSentence.isEmpty() && !sentence.isEmpty() && lastSentence != sentence) segments << separator;
        // The sentence and speaker checks are independent. Example: entries (1, A), (1, A), (2,
        // A), (3, B) give one separator before the third entry and two before the fourth.
        if (!lastSpeaker.isEmpty() && !speaker.isEmpty() && lastSpeaker != speaker) segments << separator;
        if (entry.si) lastSentence = sentence;

        Attribute a({.isFinal = true});
        a.setShorthandStart(int64_t(entry.startTime));
        a.setShorthandEnd(int64_t(entry.endTime));
        a.setShorthandLanguage(project.srcLanguage);
        if (entry.index) a.setCustom(QString::number(*entry.index));
        // Right-to-left direction is set only for the "cn_uyghur" source language.
        if (project.srcLanguage == QStringLiteral("cn_uyghur")) a.setDirection(QStringLiteral("rtl"));
        a.setShorthandRoleId(entry.rl);
        a.setShorthandRole(entry.rlName);
        // Translation segments get type "1"; other document types leave the type unset.
        if (jsonType == "translation") a.setShorthandType(QStringLiteral("1"));
        segments << Segment{entry.content.value_or(QString()), a};

        // Only an entry with a role name moves the speaker key.
        if (entry.rlName) lastSpeaker = *entry.rlName;
    }
    return segments;
}

void TransService::_adapterAndSave(ProjectInfo& project, const QString& jsonType, const IstStruct& result) {
    const QList<Segment> segments = _structAdapter(project, jsonType, result);
    // A document written by an earlier attempt keeps its one record, refreshed.
    for (FileInfo& file : DatabaseUtil::findByProjectInfoId(project.id)) {
        // The first json record of this type is rewritten with the new bytes and size, and the
        // function returns. If there is no such record, initJsonFileByJsonTypeAndStruct creates
        // the file and its record.
        if (file.fileType != "json" || file.jsonType.value_or(QString()) != jsonType) continue;
        const QByteArray bytes = Segment::encodeDocument(segments);
        QString reason;
        if (!FileUtil::writeUtf8File(file.filePath, bytes, &reason))
            throw std::runtime_error(("cannot write " + file.filePath + ": " + reason).toStdString());
        file.size = bytes.size();
        DatabaseUtil::updateFile(file);
        return;
    }
    ProjectFileUtil::initJsonFileByJsonTypeAndStruct(project, jsonType, segments);
}

}  // namespace app
