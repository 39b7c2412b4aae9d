/*
 * Specialises the transcribe recording controller for translation. Each overridden step first runs
 * the base version, then does the same for the translation side: its own view controller in the
 * Registry, its own saved list and its own journal. Session results arrive in handleMessage. It
 * routes "transcript" results to the base transcript and "translate" results to the translation,
 * moves both onto the recording's timeline and labels them with languages read from the home
 * card's direction. A language change reads the card and only reopens the session when the pair
 * really differs.
 */
#include "record_translation_logic.h"

#include "api/business_api.h"
#include "components/home_card/home_basic_card_logic.h"
#include "components/trans_view/transcribe_logic.h"
#include "components/trans_view/translation_logic.h"
#include "l10n/app_localizations.h"
#include "models/cbb/ast_message.h"
#include "models/cbb/ast_request_params.h"
#include "models/cbb/ast_segment_util.h"
#include "utils/log_util.h"
#include "utils/project_file_util.h"

namespace app {

// The Flavour fields, in order, are this page's tag, the telemetry ids for start, pause, resume,
// mic on and mic off, the connect-failure log prefix, and the live-translation-unavailable text.
RecordTranslationLogic::RecordTranslationLogic()
    : RecordTranscribeLogic(std::make_unique<RecordTranslationState>(),
                            {kTag, "FD2505002001", "FD2505002003", "FD2505002004", "FD2505007001", "FD2505007002",
                             "trans WebSocket connection failed: ", &AppLocalizations::liveTranslateUnavailable}) {}

void RecordTranslationLogic::registerViewLogics() {
    RecordTranscribeLogic::registerViewLogics();
    translationLogic_ = Registry::put(std::make_shared<TranslationLogic>());
}

void RecordTranslationLogic::clearLiveLists() {
    RecordTranscribeLogic::clearLiveLists();
    state()->savedTranslationSegments.clear();
    translationLogic_->state()->change([](QList<Segment>& list) {
        list.clear();
        return 0;
    });
}

void RecordTranslationLogic::disposeViewLogics() {
    RecordTranscribeLogic::disposeViewLogics();
    // The base version runs first. A translation controller that was never registered leaves
    // nothing to dispose.
    if (!translationLogic_) return;
    translationLogic_->dispose();
    // The Registry entry is removed only while it is still this page's instance, so a newer page's
    // translation controller that replaced it stays registered.
    if (Registry::find<TranslationLogic>() == translationLogic_) Registry::remove<TranslationLogic>();
}

void RecordTranslationLogic::startJournals() {
    RecordTranscribeLogic::startJournals();
    // The translation journal lives beside the transcript's, under the "ast_translation" name in
    // the project's journal path.
    translationJournal_.open(ProjectFileUtil::getJournalPath(state_->projectInfo, QStringLiteral("ast_translation")));
}

void RecordTranslationLogic::closeJournals() {
    RecordTranscribeLogic::closeJournals();
    translationJournal_.close();
}

void RecordTranslationLogic::logInit() {
    LogUtil::info(kTag, QStringLiteral("onInit. projectId: %1").arg(state_->projectId));
}

QFuture<ApiResult<QString>> RecordTranslationLogic::requestSessionAddress() {
    const ProjectInfo& p = state_->projectInfo;
    // The session gets the project's source language as its recognition parameters and the
    // translation language as a separate JSON parameter.
    return BusinessApi::getAstUrl(astSessionParams(translationSessionParams(p.srcLanguage)),
                                  translationParamsFor(p.transLanguage).toJson());
}

std::pair<QString, QString> RecordTranslationLogic::resultLanguages() const {
    auto card = Registry::find<HomeBasicCardLogic>();
    // Without the home card both languages come back empty.
    if (!card) return {};
    const HomeBasicCardState* s = card->state();
    // sourceFirst decides which of the card's codes is spoken. For example, source zh and target
    // en with sourceFirst false give a transcript in en and a translation in zh.
    if (s->sourceFirst()) return {s->translationSourceCode(), s->translationTargetCode()};
    return {s->translationTargetCode(), s->translationSourceCode()};
}

void RecordTranslationLogic::handleMessage(const AstMessage& message) {
    // Only result messages carry text; every other kind is ignored here.
    if (message.kind != AstMessage::Kind::Result) return;
    const AstResultResponse result = onRecordingTimeline(message.response.result);
    const auto [transcriptLanguage, translationLanguage] = resultLanguages();
    if (message.response.type == "transcript") {
        transcribeLogic_->handleAstTranscribeStructEvent(result, transcriptLanguage);
        AstSegmentUtil::addSavedSegment(state_->savedSegments,
                                        AstSegmentUtil::savedTranscriptSegment(result, transcriptLanguage));
        // The journal is rewritten from the whole saved list after each transcript result, so it
        // matches what a save would write.
        journal_.update(state_->savedSegments);
    } else if (message.response.type == "translate") {
        // The saved segment is built first, so a result without translated text changes neither
        // the view nor the saved list.
        std::optional<Segment> saved = AstSegmentUtil::savedTranslationSegment(result, translationLanguage);
        if (!saved) return;  // no translated text: parsed as an error already
        translationLogic_->handleAstTranscribeStructEvent(result, translationLanguage);
        AstSegmentUtil::addSavedSegment(state()->savedTranslationSegments, std::move(*saved));
        translationJournal_.update(state()->savedTranslationSegments);
    }
}

bool RecordTranslationLogic::changeLanguage(HomeBasicCardLogic* card) {
    // A null card or an ending recording refuses the change, so no new session opens while the
    // save runs.
    if (!card || isEnding()) return false;
    const HomeBasicCardState* s = card->state();
    // The same direction rule as resultLanguages decides which code is the source and which is the
    // target.
    const QString source = s->sourceFirst() ? s->translationSourceCode() : s->translationTargetCode();
    const QString target = s->sourceFirst() ? s->translationTargetCode() : s->translationSourceCode();
    // Only a real change costs a new session.
    if (state_->projectInfo.srcLanguage == source && state_->projectInfo.transLanguage == target) return false;
    applyLanguages(source, target);
    return true;
}

void RecordTranslationLogic::changeLanguageFromCard() { changeLanguage(Registry::find<HomeBasicCardLogic>().get()); }

void RecordTranslationLogic::splitParagraph() {
    // The base splits the transcript. The translation view and saved list close their paragraph at
    // the same point, so both texts break together, and the journal records the closed paragraph.
    RecordTranscribeLogic::splitParagraph();
    if (translationLogic_) translationLogic_->splitParagraph();
    AstSegmentUtil::closeParagraph(state()->savedTranslationSegments);
    translationJournal_.update(state()->savedTranslationSegments);
}

std::optional<QList<Segment>> RecordTranslationLogic::savedTranslation() const {
    // The cast holds because the constructor always builds a RecordTranslationState. The list is
    // returned by value inside the optional.
    return static_cast<const RecordTranslationState*>(state_.get())->savedTranslationSegments;
}

QString RecordTranslationLogic::transcriptionMethod() const {
    // One of two fixed labels, chosen by enableTrans; it is the transcription method that the
    // end's event reports.
    return state_->enableTrans ? QStringLiteral("实时转写翻译") : QStringLiteral("无转写");
}

}  // namespace app
