/*
 * Builds the JSON "params" of a recognition session. Each record serializes itself into an ordered
 * object, and astSessionParams merges them flat, base keys first and translation keys after. The
 * factory functions fill the records for transcribe and translation sessions from a project's
 * languages.
 */
#include "ast_request_params.h"

namespace app {

nlohmann::ordered_json EngineOptimizationParams::toJson() const {
    nlohmann::ordered_json j;
    j["eng_seg_max"] = engSegMax;
    j["eng_seg_min"] = engSegMin;
    // An unset weight leaves the key out; translation sessions set it to 0.02.
    if (engSegWeight) j["eng_seg_weight"] = *engSegWeight;
    return j;
}

nlohmann::ordered_json SynthesisParams::toJson() const {
    return {{"use_tts", useTts}, {"tts_speed", ttsSpeed}, {"tts_volume", ttsVolume}, {"tts_pitch", ttsPitch}};
}

nlohmann::ordered_json AstBaseRequestParams::toJson() const {
    nlohmann::ordered_json j;
    j["lang"] = lang.toStdString();
    j["audio_encode"] = audioEncode.toStdString();
    j["samplerate"] = samplerate;
    if (languageType) j["language_type"] = *languageType;
    // update merges the engine keys into the same top-level object; a repeated key would take the
    // later value.
    j.update(engine.toJson());
    if (synthesis) j.update(synthesis->toJson());
    return j;
}

nlohmann::ordered_json TranslationParams::toJson() const {
    nlohmann::ordered_json j;
    if (targetLang) j["target_lang"] = targetLang->toStdString();
    j["trans_type"] = transType.toStdString();
    j["trans_strategy"] = transStrategy;
    j["trans_need_split_paragraph"] = transNeedSplitParagraph;
    return j;
}

nlohmann::ordered_json astSessionParams(const AstBaseRequestParams& base,
                                        const std::optional<TranslationParams>& translation) {
    nlohmann::ordered_json j = base.toJson();
    if (translation) j.update(translation->toJson());
    return j;
}

namespace {
QString sourceOrDefault(const std::optional<QString>& srcLanguage) {
    // Both nullopt and "" give "cn".
    return srcLanguage && !srcLanguage->isEmpty() ? *srcLanguage : QStringLiteral("cn");
}
}  // namespace

AstBaseRequestParams transcribeSessionParams(const std::optional<QString>& srcLanguage,
                                             std::optional<int> languageType) {
    AstBaseRequestParams p;
    p.lang = sourceOrDefault(srcLanguage);
    p.languageType = languageType;
    return p;
}

AstBaseRequestParams translationSessionParams(const std::optional<QString>& srcLanguage) {
    AstBaseRequestParams p;
    p.lang = sourceOrDefault(srcLanguage);
    // The type follows the project's own language: a project without one asks for type 0.
    p.languageType = srcLanguage == QStringLiteral("cn") ? 4 : srcLanguage == QStringLiteral("en") ? 3 : 0;
    p.engine.engSegWeight = 0.02;
    p.synthesis = SynthesisParams();
    return p;
}

TranslationParams translationParamsFor(const std::optional<QString>& transLanguage) {
    TranslationParams p;
    // A nullopt target leaves "target_lang" out of the JSON.
    p.targetLang = transLanguage;
    return p;
}

}  // namespace app
