/*
 * Keeps the session's secrets in the keychain, or in the preferences file once the keychain fails.
 * instance() lazily makes a keychain-backed store unless setInstance put another. Each keychain
 * job runs through runJob, which turns the job's finished signal, or a timeout, into a future that
 * holds an error text or nothing, plus the read data. Any keychain error other than a missing key
 * switches the store to the file for good and repeats the operation there. The preferences store
 * answers with futures that are already finished.
 */
#include "secret_store.h"

#include <qt6keychain/keychain.h>

#include <unistd.h>
#include <QFile>
#include <QPromise>
#include <QTimer>

#include "build_settings.h"
#include "preferences/pref.h"
#include "utils/log_util.h"

namespace app {
namespace {
// The future is finished before it is returned, so the synchronous preferences calls fit the
// asynchronous interface.
template <typename T> QFuture<T> readySecret(T value) {
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

std::shared_ptr<SecretStore>& slot() {
    static std::shared_ptr<SecretStore> store;
    return store;
}

// The keychain needs a session bus: either the environment names one or the per-user socket for
// this uid exists.
bool hasSessionBus() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    return QFile::exists(QStringLiteral("/run/user/%1/bus").arg(getuid()));
}

// Runs one keychain job and completes with (error text or nothing, the job's text data); a job
// that does not finish in time counts as failed.
template <typename Job> QFuture<std::pair<std::optional<QString>, QString>> runJob(Job* job) {
    auto promise = std::make_shared<QPromise<std::pair<std::optional<QString>, QString>>>();
    promise->start();
    // done lets only the first of the finished signal and the timeout complete the promise;
    // whichever comes second is ignored.
    auto done = std::make_shared<bool>(false);
    auto finish = [promise, done](std::optional<QString> error, QString data) {
        if (*done) return;
        *done = true;
        promise->addResult(std::make_pair(std::move(error), std::move(data)));
        promise->finish();
    };
    // The job deletes itself after finishing. The timer uses the job as its context, so it is
    // dropped along with the job.
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, job, [job, finish](QKeychain::Job*) {
        if (job->error() == QKeychain::NoError) {
            QString data;
            // Only a read job carries text data; a write job completes with an empty string.
            if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>) data = job->textData();
            finish(std::nullopt, data);
        } else if (job->error() == QKeychain::EntryNotFound) {
            // This exact text marks a missing entry, which read compares against to tell it from a
            // real failure.
            finish(QStringLiteral("not found"), QString());
        } else {
            finish(job->errorString(), QString());
        }
    });
    QTimer::singleShot(KeychainSecretStore::kJobTimeoutMs, job,
                       [finish] { finish(QStringLiteral("the secret store did not answer"), QString()); });
    job->start();
    return promise->future();
}
}  // namespace

std::shared_ptr<SecretStore> SecretStore::instance() {
    if (!slot()) slot() = std::make_shared<KeychainSecretStore>();
    return slot();
}

void SecretStore::setInstance(std::shared_ptr<SecretStore> store) { slot() = std::move(store); }

QFuture<std::optional<QString>> PreferencesSecretStore::write(const QString& key, const QString& value) {
    try {
        if (PrefUtil::setString(key, value)) return readySecret<std::optional<QString>>(std::nullopt);
        return readySecret<std::optional<QString>>(QStringLiteral("the preferences file could not be written"));
    } catch (const std::exception& e) {
        return readySecret<std::optional<QString>>(QString::fromUtf8(e.what()));
    }
}

QFuture<std::optional<QString>> PreferencesSecretStore::read(const QString& key) {
    try {
        return readySecret(PrefUtil::getString(key));
    } catch (const std::exception&) {
        return readySecret<std::optional<QString>>(std::nullopt);
    }
}

bool KeychainSecretStore::available() {
    // The bus is checked on every call, so losing it later still switches to the file.
    if (usable_ && !hasSessionBus()) fallBack(QStringLiteral("no session bus"));
    return usable_;
}

void KeychainSecretStore::fallBack(const QString& reason) {
    // Only the first failure logs and switches; every later call returns here.
    if (!usable_) return;
    usable_ = false;
    LogUtil::warning("SecretStore",
                     "no secret store (" + reason +
                         "): the login session is kept in the preferences file, readable by this user only");
}

QFuture<std::optional<QString>> KeychainSecretStore::write(const QString& key, const QString& value) {
    if (!available()) return fallback_.write(key, value);
    auto* job = new QKeychain::WritePasswordJob(QString::fromUtf8(build_settings::kPackageName));
    job->setKey(key);
    job->setTextData(value);
    // The continuation runs synchronously where the job completes. Its fallback future is already
    // finished, so result() does not wait.
    return runJob(job).then(QtFuture::Launch::Sync,
                            [this, key, value](const std::pair<std::optional<QString>, QString>& r) {
                                // On failure the store falls back for good and writes the value to
                                // the file instead.
                                if (r.first) {
                                    fallBack(*r.first);
                                    return fallback_.write(key, value).result();
                                }
                                // No copy in the clear is left behind; the key stays present.
                                return fallback_.write(key, QString()).result();
                            });
}

QFuture<std::optional<QString>> KeychainSecretStore::read(const QString& key) {
    if (!available()) return fallback_.read(key);
    auto* job = new QKeychain::ReadPasswordJob(QString::fromUtf8(build_settings::kPackageName));
    job->setKey(key);
    return runJob(job).then(QtFuture::Launch::Sync, [this, key](const std::pair<std::optional<QString>, QString>& r) {
        // A successful read returns the keychain's text, even when it is empty.
        if (!r.first) return std::optional<QString>(r.second);
        // A missing key does not count as a failure: the file is read while the keychain stays in
        // use, so a key kept only in the file is still found.
        if (*r.first != QLatin1String("not found")) fallBack(*r.first);
        return fallback_.read(key).result();
    });
}

}  // namespace app
