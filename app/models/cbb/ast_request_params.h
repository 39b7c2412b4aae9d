#pragma once
// The parameters of a new recognition session, as the business service takes them: one flat
// JSON object, the base keys first, then (for a translation session) the translation keys.
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace app {

struct EngineOptimizationParams {
    int engSegMax = 120;
    int engSegMin = 20;
    std::optional<double> engSegWeight;  // left out when unset

    nlohmann::ordered_json toJson() const;
};

struct SynthesisParams {
    bool useTts = true;
    int ttsSpeed = 50;
    int ttsVolume = 50;
    int ttsPitch = 50;

    nlohmann::ordered_json toJson() const;
};

struct AstBaseRequestParams {
    QString lang;
    QString audioEncode = QStringLiteral("opus-wb");
    int samplerate = 16000;
    std::optional<int> languageType;  // left out when unset
    EngineOptimizationParams engine;
    std::optional<SynthesisParams> synthesis;

    // The base keys, the engine keys and, when present, the synthesis keys.
    nlohmann::ordered_json toJson() const;
};

struct TranslationParams {
    std::optional<QString> targetLang;  // left out when unset
    QString transType = QStringLiteral("normal");
    int transStrategy = 2;
    bool transNeedSplitParagraph = true;

    nlohmann::ordered_json toJson() const;
};

// The session parameters as one object (what goes into "params").
nlohmann::ordered_json astSessionParams(const AstBaseRequestParams& base,
                                        const std::optional<TranslationParams>& translation = std::nullopt);

// The records a transcribe session fills: the source language ("cn" when the project has none)
// and the transcription language's type when one was chosen.
AstBaseRequestParams transcribeSessionParams(const std::optional<QString>& srcLanguage,
                                             std::optional<int> languageType);
// A translation session: type 4 for "cn", 3 for "en", otherwise 0; weight 0.02; speech synthesis.
AstBaseRequestParams translationSessionParams(const std::optional<QString>& srcLanguage);
TranslationParams translationParamsFor(const std::optional<QString>& transLanguage);

}  // namespace app
