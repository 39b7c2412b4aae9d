#pragma once
// Every test here talks to the stand-in on 127.0.0.1: the services' base address points at it, the
// session goes to the preferences file (no Secret Service in tests), bounds are short.
#include <gtest/gtest.h>

#include <QDir>
#include <QFuture>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "fake_cloud.h"
#include "lib_account_api/account_api.h"
#include "lib_account_api/account_log.h"
#include "lib_account_api/account_sdk.h"
#include "lib_account_api/service_urls.h"
#include "loaded_machine.h"
#include "preferences/pref.h"
#include "store/registry.h"
#include "store/secret_store.h"
#include "store/user_info.h"
#include "utils/file_util.h"
#include "utils/http_util.h"
#include "utils/log_util.h"
#include "utils/network_util.h"

template <typename T> T await(QFuture<T> future, int ms = testing_support::kLoadedMachineWaitMs) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, ms)) << "no completion";
    return future.isFinished() ? future.result() : T();
}
inline void awaitVoid(QFuture<void> future, int ms = testing_support::kLoadedMachineWaitMs) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, ms)) << "no completion";
}

class CloudTest : public ::testing::Test {
protected:
    static constexpr const char* kPhone = "13812345678";
    static constexpr const char* kPassword = "Secret#Pass1";

    void SetUp() override {
        ASSERT_NE(cloud.start(), 0);
        qputenv(account::ServiceUrls::kBaseVariable, cloud.baseUrl().toUtf8());
        ASSERT_FALSE(app::PrefUtil::initPref(dir.filePath("preferences.json")));
        app::SecretStore::setInstance(std::make_shared<app::PreferencesSecretStore>());
        account::AccountAPI::getInstance().setBounds({500, 2000, 1024 * 1024});
        app::HttpUtil::instance().setBounds({500, 2000, 1024 * 1024});
        account::AccountSdk::init(account::ConfigOptions::fromBuildSettings());
        account::AccountLog::setSink([this](const QString& line) { accountLines << line; });
        app::UserInfo::instance() = app::UserInfo();
        cloud.addUser(kPhone, kPassword);
    }
    void TearDown() override {
        account::AccountLog::setSink(nullptr);
        app::UserInfo::instance() = app::UserInfo();
        EXPECT_TRUE(cloud.violations().isEmpty()) << cloud.violations().join("\n").toStdString();
    }
    // The application log, switched on; one folder for the process (the logger is made once).
    static QString readLogs() {
        static QTemporaryDir folder;
        app::FileUtil::writeFlagJson(1);
        app::LogUtil::init(folder.path());
        app::LogUtil::flush();
        QString logs;
        for (const QString& name : QDir(folder.path()).entryList(QDir::Files)) {
            QFile f(QDir(folder.path()).filePath(name));
            if (f.open(QIODevice::ReadOnly)) logs += QString::fromUtf8(f.readAll());
        }
        return logs;
    }
    // The network probe asks the stand-in's host; `up` says whether this machine has a network.
    // Whoever calls it resets the probe (NetworkUtil::resetEnvironment) in TearDown.
    static void setNetwork(bool up) {
        app::NetworkProbeEnvironment env = app::NetworkUtil::defaultEnvironment();
        env.hosts = {"127.0.0.1", "127.0.0.1"};
        env.hasNonLoopbackAddress = [up] { return up; };
        app::NetworkUtil::setEnvironment(env);
    }
    // Signs in the record as a login would.
    void signIn() {
        auto session = cloud.issueSession(kPhone);
        app::UserInfo::instance().userId = QString::fromStdString(session["userid"].get<std::string>());
        app::UserInfo::instance().session = QString::fromStdString(session["session"].get<std::string>());
        app::UserInfo::instance().phone = kPhone;
    }

    QTemporaryDir dir;
    fake_cloud::FakeCloud cloud;
    QStringList accountLines;
};
