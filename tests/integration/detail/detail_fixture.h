#pragma once
// A stored project as a recording leaves it: a 16 kHz mono WAV of tones, one per sentence with
// silence between them, and a transcript (and translation) whose sentences match the tones.
// Toasts are collected; the route is opened as the project list opens it.
#include <QFile>
#include <QtEndian>
#include <cmath>

#include "models/struct/segment.h"
#include "pulse_server.h"
#include "router/app_router.h"
#include "store_fixture.h"
#include "utils/database_util.h"
#include "utils/log_report_utils.h"
#include "utils/overlay_presenter.h"
#include "utils/project_file_util.h"
#include "utils/project_recovery.h"

namespace detail_test {

struct Sentence {
    int64_t start, end;  // milliseconds
    double frequency;
    const char* text;
};
// Tones of 0.6 s with 0.6 s of silence between them: three sentences in 3.2 s of audio.
inline const std::vector<Sentence>& sentences() {
    static const std::vector<Sentence> list = {
        {200, 800, 440, "第一句话。\n"},
        {1400, 2000, 660, "第二句话。\n"},
        {2600, 3200, 880, "第三句话。\n"},
    };
    return list;
}
constexpr int kRate = 16000;
constexpr int64_t kAudioMs = 3400;

inline QByteArray toneWav() {
    const int samples = int(kAudioMs * kRate / 1000);
    QByteArray pcm(samples * 2, '\0');
    auto* out = reinterpret_cast<int16_t*>(pcm.data());
    for (int i = 0; i < samples; ++i) {
        const int64_t ms = int64_t(i) * 1000 / kRate;
        for (const Sentence& s : sentences())
            if (ms >= s.start && ms < s.end)
                out[i] = qToLittleEndian(int16_t(12000 * std::sin(2 * M_PI * s.frequency * i / kRate)));
    }
    QByteArray wav("RIFF");
    auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 4); };
    auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 2); };
    u32(36 + quint32(pcm.size()));
    wav.append("WAVEfmt ");
    u32(16), u16(1), u16(1), u32(kRate), u32(kRate * 2), u16(2), u16(16);
    wav.append("data");
    u32(quint32(pcm.size()));
    return wav + pcm;
}

inline QList<app::Segment> transcript(const std::vector<Sentence>& list = sentences()) {
    QList<app::Segment> out;
    for (const Sentence& s : list)
        out << app::Segment{QString::fromUtf8(s.text), app::Attribute({.isFinal = true,
                                                                       .shorthandStart = s.start,
                                                                       .shorthandEnd = s.end,
                                                                       .shorthandLanguage = "cn",
                                                                       .color = "#00040A"})};
    return out;
}

struct ProjectSpec {
    QString scene = "transcribe";
    QString summary = "第一句话。第二句话。";
    bool wav = true;
    std::optional<QByteArray> wavBytes;  // written instead of the tones when set
    int64_t audioMs = kAudioMs;          // the recording's length in its rows
    std::optional<QList<app::Segment>> original = transcript();
    std::optional<QList<app::Segment>> translation;
    QByteArray originalBytes;    // written instead of `original` when set (a damaged file)
    bool journalUnread = false;  // a start kept the transcript's journal unread beside the project
};

inline app::ProjectInfo makeProject(const ProjectSpec& spec) {
    app::ProjectInfo p = app::ProjectFileUtil::initProjectInfo(
        spec.scene, "media", QString("cn"), spec.translation ? std::optional<QString>("en") : std::nullopt);
    if (spec.wav) {
        QFile wav(app::ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav"));
        EXPECT_TRUE(wav.open(QIODevice::WriteOnly));
        wav.write(spec.wavBytes.value_or(toneWav()));
        wav.close();
    }
    app::FileInfo row = app::ProjectFileUtil::initWavAudioFile(p, spec.audioMs);
    if (spec.original || !spec.originalBytes.isEmpty()) {
        app::FileInfo json = app::ProjectFileUtil::initJsonFileByJsonTypeAndStruct(
            p, "ast_original", spec.original.value_or(QList<app::Segment>{}));
        if (!spec.originalBytes.isEmpty()) {
            QFile f(json.filePath);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(spec.originalBytes);
        }
    }
    if (spec.translation)
        app::ProjectFileUtil::initJsonFileByJsonTypeAndStruct(p, "ast_translation", *spec.translation);
    if (spec.journalUnread) {
        QFile unread(app::ProjectRecovery::unreadJournalPath(app::ProjectFileUtil::getJournalPath(p, "ast_original")));
        EXPECT_TRUE(unread.open(QIODevice::WriteOnly));
    }
    p.summary = spec.summary;
    p.duration = spec.audioMs;
    p.complete = true;
    app::DatabaseUtil::updateProject(p);
    (void)row;
    return p;
}

// A fixture with a private sound server for its whole suite, started once: the speakers that the
// suite's players play to.
template <class Base> class WithSoundServer : public Base {
public:
    static void SetUpTestSuite() {
        Base::SetUpTestSuite();
        sound = new testing_support::PulseServer;
        QString error;
        ASSERT_TRUE(sound->start(&error)) << error.toStdString();
    }
    static void TearDownTestSuite() {
        delete sound;
        sound = nullptr;
        Base::TearDownTestSuite();
    }

protected:
    static inline testing_support::PulseServer* sound = nullptr;
};

// Collects toasts; dialogs are not used by these screens.
class Toasts : public app::OverlayPresenter {
public:
    Toasts() { install(this); }
    ~Toasts() override { uninstall(this); }
    void showToast(const app::ToastRequest& request) override { texts << request.text; }
    void openDialog(int, const app::DialogRequest&, std::function<void(app::DialogAnswer)>) override {}
    void closeDialog(int) override {}
    QStringList texts;
};

inline QString route(const QString& scene) {
    return scene == "transcribe" ? "/detailTranscribe" : "/detailTranslation";
}

// As from the list: another route is left first, so every opening gets a new controller.
inline bool open(const app::ProjectInfo& p) {
    app::AppRouter::instance()->replaceAll("/auth");
    return app::AppRouter::instance()->replaceAll(route(p.scene), QVariantList{QVariant::fromValue<qlonglong>(p.id)});
}

// The telemetry's "fileType" of a scene.
inline std::string wireFileType(const QString& scene) { return scene == "transcribe" ? "录音转写" : "同声转译"; }

}  // namespace detail_test
