#pragma once
// Where the saved session and sign are kept: the user's secret store (QtKeychain on the Secret
// Service), or, where there is none, the owner-only preferences file with one warning in the log.
// Every operation completes (a keychain that does not answer in time counts as absent).
#include <QFuture>
#include <QString>
#include <memory>
#include <optional>

namespace app {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The process's store (the keychain-backed one unless a test put another).
    static std::shared_ptr<SecretStore> instance();
    static void setInstance(std::shared_ptr<SecretStore> store);

    // Completes with the reason of a failure, or nothing.
    virtual QFuture<std::optional<QString>> write(const QString& key, const QString& value) = 0;
    // Nothing when the key was never written.
    virtual QFuture<std::optional<QString>> read(const QString& key) = 0;
};

// The preferences file (mode 0600): the fallback, and what tests use.
class PreferencesSecretStore : public SecretStore {
public:
    QFuture<std::optional<QString>> write(const QString& key, const QString& value) override;
    QFuture<std::optional<QString>> read(const QString& key) override;
};

class KeychainSecretStore : public SecretStore {
public:
    static constexpr int kJobTimeoutMs = 5000;
    QFuture<std::optional<QString>> write(const QString& key, const QString& value) override;
    QFuture<std::optional<QString>> read(const QString& key) override;

private:
    // False once the keychain has failed; from then on the preferences file is used.
    bool available();
    void fallBack(const QString& reason);
    bool usable_ = true;
    PreferencesSecretStore fallback_;
};

}  // namespace app
