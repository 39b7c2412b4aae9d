// The cloud clients' costs: signing a business and an account request, building and enclosing a
// telemetry event, and a login round trip against the local stand-in.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <nlohmann/json.hpp>

#include "build_settings.h"
#include "fake_cloud.h"
#include "lib_account_api/account_api.h"
#include "lib_account_api/account_sdk.h"
#include "lib_account_api/account_util.h"
#include "lib_account_api/aes_util.h"
#include "lib_account_api/config_options.h"
#include "lib_account_api/service_urls.h"
#include "utils/encrypter.h"
#include "utils/http_signer.h"
#include "utils/log_report_utils.h"

namespace {

// Measures with Google Benchmark what the cloud clients spend on signing a business request's
// headers, encrypting and signing an account request, building and encrypting a telemetry event,
// and logging in by code against a local fake service. The first three loops time pure
// computation, with DoNotOptimize keeping each result alive. The login benchmark starts the fake
// service, points the account SDK at it, and requests a code once before timing logins. main
// creates a QCoreApplication first, so Qt events can be pumped while the SDK's futures finish.
void BM_SignBusinessRequest(benchmark::State& state) {
    app::SignedHeaderInputs in{"abb2ad2f-c6d4-4a7c-a0bf-4fadc244a6a9",
                               "2000000000000001",
                               "hV3QeXv1k5m0c8Zb2Vq4yK0uY2x6sD9pQ1nE7wR3tL8=",
                               "ZX8000000000000000X",
                               "Qt/6.4.2 (macos Debian GNU/Linux 12)",
                               "1.0.0+1",
                               ""};
    // The instant is taken once, so every iteration formats the same time; only formatting and
    // signing are timed.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        in.utcTime = app::HttpSigner::utcTime(now);
        benchmark::DoNotOptimize(
            app::HttpSigner::signedHeaders(in, build_settings::kSigningText, build_settings::kSigningOffset));
    }
}
BENCHMARK(BM_SignBusinessRequest)->Unit(benchmark::kMicrosecond);

void BM_SignAccountRequest(benchmark::State& state) {
    account::ConfigOptions options = account::ConfigOptions::fromBuildSettings();
    const QByteArray body = R"({"base":{"appid":"fk000001","modelid":"MacOS","version":"1.0.0","devid":"d","ua":"u",)"
                            R"("traceid":"0123456789abcdef0123456789abcdef"},"param":{"session":"s","userid":"1"}})";
    const QString key = options.encryptKeySecret();
    for (auto _ : state) {
        // Encryption runs each iteration, so the time covers encrypting the body as well as
        // building the header map for the path.
        QByteArray encrypted = account::AesUtil::encrypt(body, key, key);
        benchmark::DoNotOptimize(account::AccountUtil::getHeaderMap(options, "/session/check", encrypted));
    }
}
BENCHMARK(BM_SignAccountRequest)->Unit(benchmark::kMicrosecond);

void BM_BuildAndEncloseEvent(benchmark::State& state) {
    // The header map is built once; each iteration builds the event, makes a request body from
    // header and event, and encrypts it.
    const nlohmann::ordered_json header = app::LogReportUtils::headerMap();
    for (auto _ : state) {
        nlohmann::ordered_json event{{"id", "FD2506004001"},
                                     {"udmap",
                                      {{"account", "13812345678"},
                                       {"time", "2026-12-14 10:00:00"},
                                       {"version", "1.0.0"},
                                       {"fileId", "f1"},
                                       {"fileType", "录音转写"}}},
                                     {"sid", "1797270160517"}};
        benchmark::DoNotOptimize(app::Encrypter::encrypt1_1(app::LogReportUtils::requestBody(header, event)));
    }
}
BENCHMARK(BM_BuildAndEncloseEvent)->Unit(benchmark::kMicrosecond);

void BM_LoginRoundTrip(benchmark::State& state) {
    fake_cloud::FakeCloud cloud;
    // A result of zero from start() means the service is not listening, so the benchmark is
    // skipped.
    if (cloud.start() == 0) {
        state.SkipWithError("the service stand-in could not listen");
        return;
    }
    // A login by code is for a registered number.
    cloud.addUser("13812345678", "Secret#Pass1");
    qputenv(account::ServiceUrls::kBaseVariable, cloud.baseUrl().toUtf8());
    account::AccountSdk::init(account::ConfigOptions::fromBuildSettings());
    // Pumps Qt events in waits of up to 50 ms until the future finishes, and reads its result only
    // after that.
    auto wait = [](QFuture<QVariantMap> f) {
        while (!f.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return f.result();
    };
    const QVariantMap sent = wait(account::AccountSdk::sendLoginCode("13812345678"));
    // Any code other than "000000" skips the benchmark, reporting the reply's desc.
    if (sent["code"] != "000000") {
        state.SkipWithError(qPrintable("code not sent: " + sent["desc"].toString()));
        return;
    }
    // The msgid comes from the JSON text in the reply's data field, and every timed login reuses
    // it.
    const QString msgId = QString::fromStdString(
        nlohmann::json::parse(sent["data"].toString().toStdString())["msgid"].get<std::string>());
    for (auto _ : state) {
        QVariantMap login = wait(account::AccountSdk::loginByCode("13812345678", fake_cloud::kSmsCode, msgId, 604800));
        // A refused login skips the benchmark and leaves the loop, so no further iterations are
        // timed.
        if (login["code"] != "000000") {
            state.SkipWithError(
                qPrintable("login refused: " + login["code"].toString() + " " + login["desc"].toString()));
            break;
        }
    }
}
BENCHMARK(BM_LoginRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
