// The rules behind the settings screen and its dialogs: which section an index marks, what kind
// a feedback contact is, what the version line says, and how a feedback field caps its text.
#include <gtest/gtest.h>

#include "components/settings/feedback_dialog_logic.h"
#include "components/settings/section_tracker.h"
#include "pages/settings/settings_logic.h"
#include "pages/settings/settings_state.h"

using app::InputType;
using app::SectionTop;
using app::SectionTracker;
using app::VersionStatus;

namespace {

// Builds one SectionTop per pair, numbered 0, 1, 2… in the order given, each pair being a top and
// a height. The tables then name sections by their position.
std::vector<SectionTop> tops(std::initializer_list<std::pair<double, double>> yh) {
    std::vector<SectionTop> out;
    int i = 0;
    for (auto [y, h] : yh) out.push_back({i++, y, h});
    return out;
}

}  // namespace

// Both followScroll and nearestToTop are expected to give the same index in every case. For
// example, in "equally near: the later", the tops -20 and 20 are both 20 from the edge, and the
// tie goes to section 1.
TEST(SectionIndex, MarksTheSectionTheRulesPick) {
    struct Case {
        const char* name;
        std::vector<SectionTop> sections;
        std::optional<int> following, nearest;
    };
    // The window is 700 high. In "the last at the window's bottom edge counts", the last section's
    // top sits exactly at 700, so a section starting on the bottom edge is still inside the
    // window.
    const double window = 700;
    const Case cases[] = {
        {"at the top: the first", tops({{40, 100}, {200, 100}, {400, 100}}), 0, 0},
        {"the first half out above: still the first", tops({{-60, 100}, {90, 100}, {300, 100}}), 0, 0},
        {"partly above against just below: the nearer", tops({{-80, 100}, {10, 100}}), 1, 1},
        {"both partly above: the lower one", tops({{-50, 100}, {-10, 100}}), 1, 1},
        {"wholly above: skipped", tops({{-300, 100}, {-120, 200}, {500, 100}}), 1, 1},
        {"equally near: the later", tops({{-20, 100}, {20, 100}}), 1, 1},
        {"both below the edge: the nearer", tops({{100, 50}, {300, 50}}), 0, 0},
        {"none in the window", tops({{-500, 100}, {800, 100}}), std::nullopt, std::nullopt},
        {"the last at the window's bottom edge counts", tops({{-400, 100}, {700, 10}}), 1, 1},
        {"no sections", {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SectionTracker::followScroll(c.sections, window), c.following);
        EXPECT_EQ(SectionTracker::nearestToTop(c.sections, window), c.nearest);
    }
}

// Each contact is compared after trimming only its ends. "1381234567\n8" keeps its inner newline
// and so matches no rule. "01234" with a leading zero and the four-digit "1234" are both errors.
TEST(FeedbackContact, KindFollowsTheCheckRulesAfterTrimming) {
    struct Case {
        QString contact;
        InputType kind;
    };
    const Case cases[] = {
        {"13812345678", InputType::Phone},  // also a QQ number: the phone rule comes first
        {"  13812345678 ", InputType::Phone},
        {"12345", InputType::Qq},
        {" 123456789 ", InputType::Qq},
        {"01234", InputType::Error},
        {"1234", InputType::Error},
        {"someone@example.com", InputType::Email},
        {"first.last-x@mail.example.cn", InputType::Email},
        {"someone@example", InputType::Error},
        {"abc", InputType::Error},
        {"", InputType::Error},
        {"   ", InputType::Error},
        {"1381234567\n8", InputType::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contact.toStdString());
        EXPECT_EQ(app::SettingsLogic::detectInputType(c.contact), c.kind);
    }
}

// The strings are compared exactly, spacing included. CheckFail expects one space after the colon
// where the other statuses expect two, and the latest-version text ends with a space.
TEST(VersionLine, EachStatusShowsItsTextHintAndLink) {
    struct Case {
        VersionStatus status;
        QString text, hint, link;
    };
    const Case cases[] = {
        {VersionStatus::Normal, "当前版本:  1.2.0", "", "检查更新"},
        {VersionStatus::Check, "当前版本:  1.2.0", "", ""},
        {VersionStatus::CheckFail, "当前版本: 1.2.0", "", "检查更新"},
        {VersionStatus::NoUpdate, "当前已是最新版本:  1.2.0", "", ""},
        {VersionStatus::HasUpdate, "检测到新版本: 130 ", "（当前版本:  1.2.0）", "立即更新"},
        {VersionStatus::Downloaded, "已下载新版本: 130 ", "（当前版本:  1.2.0）", "重启更新"},
    };
    // One state serves every case. The two versions are set once, so only the status changes
    // between rows.
    app::SettingsState state;
    state.setCurrentVersion("1.2.0");
    state.setLatestVersion("130");
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.status));
        state.setVersionStatus(c.status);
        EXPECT_EQ(state.versionText(), c.text);
        EXPECT_EQ(state.versionHint(), c.hint);
        EXPECT_EQ(state.versionLink(), c.link);
    }
}

// The cap counts UTF-16 units, the unit QString::size uses.
TEST(FeedbackField, KeepsAtMostItsCapWithoutSplittingACharacter) {
    using app::FeedbackDialogLogic;
    EXPECT_EQ(FeedbackDialogLogic::clamp("abc", 5), "abc");
    EXPECT_EQ(FeedbackDialogLogic::clamp("abcdef", 5), "abcde");
    // A character outside the basic plane takes two units; half of it is never kept.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // "abcd" plus the emoji is 6 units. A cap of 5 would end inside the surrogate pair, so only
    // the 4 whole characters before it are kept.
    EXPECT_EQ(FeedbackDialogLogic::clamp("abcd" + emoji, 5), "abcd");
    // This check holds only while kMaxContentLength is at most 5000. A longer input is then cut to
    // exactly the cap.
    EXPECT_EQ(FeedbackDialogLogic::clamp(QString(5000, 'x'), FeedbackDialogLogic::kMaxContentLength).size(),
              FeedbackDialogLogic::kMaxContentLength);
}
