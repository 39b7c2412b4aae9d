// The input checks: whole-text matches, UTF-16 lengths, ASCII-only classes.
#include <gtest/gtest.h>

#include "utils/check_utils.h"

using app::CheckUtils;

namespace {

// One table row: the label and text are printed on a mismatch, so a failing row names itself.
struct Case {
    const char* label;
    QString text;
    bool expected;
};

// Uses EXPECT rather than ASSERT, so every row of a table is checked and reported even after one
// fails.
void expectAll(bool (*check)(const QString&), std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(check(c.text), c.expected) << c.label << ": " << c.text.toStdString();
}

}  // namespace

// Eleven ASCII digits with an allowed second digit: 14 is refused while 13 and 19 pass. A country
// prefix, a trailing line break or full-width digits each fail, so the match must cover the whole
// text.
TEST(CheckUtils, PhoneNumbers) {
    expectAll(&CheckUtils::isPhoneNumber, {
                                              {"138", "13812345678", true},
                                              {"199", "19912345678", true},
                                              {"140 is not an allowed pair", "14012345678", false},
                                              {"10 digits", "1381234567", false},
                                              {"12 digits", "138123456789", false},
                                              {"country code", "+8613812345678", false},
                                              {"trailing line break", "13812345678\n", false},
                                              {"full-width digits", QString::fromUtf8("１３８１２３４５６７８"), false},
                                          });
}

// Length bounds are inclusive 6 and 16: five characters fail, sixteen pass, seventeen fail.
// Letters alone or digits alone fail; letters with a digit or with punctuation pass. A space, a
// line break or a paragraph separator refuses the text, and Chinese characters with one digit
// still fail.
TEST(CheckUtils, Passwords) {
    expectAll(&CheckUtils::isValidPassword,
              {
                  {"letters and digits", "abc123", true},
                  {"letters only", "abcdef", false},
                  {"digits only", "123456", false},
                  {"letters and a space", "abc def", false},
                  {"letters and punctuation", "abcde!", true},
                  {"five characters", "ab12!", false},
                  {"seventeen characters", "abcdefgh123456789", false},
                  {"sixteen characters", "abcdefgh12345678", true},
                  {"Chinese and a digit: one class", QString::fromUtf8("密码密码密码1"), false},
                  {"line break inside", "abc\n123", false},
                  {"paragraph separator", QString("abc") + QChar(0x2029) + "123", false},
              });
    // A character outside the basic plane counts as two units: 4 emoji are 8 units, 9 are 18.
    const QString emoji = QString::fromUtf8("😀");
    // isValidPasswordLength counts UTF-16 units, so each emoji is two. Traced: 4 give 8 units and
    // pass; 9 give 18, over 16; 2 give 4, under 6; 3 give exactly 6, the lower bound.
    EXPECT_TRUE(CheckUtils::isValidPasswordLength(emoji.repeated(4)));
    EXPECT_FALSE(CheckUtils::isValidPasswordLength(emoji.repeated(9)));
    EXPECT_FALSE(CheckUtils::isValidPasswordLength(emoji.repeated(2)));  // 4 units
    EXPECT_TRUE(CheckUtils::isValidPasswordLength(emoji.repeated(3)));   // 6 units
}

// QQ numbers are 5 to 12 ASCII digits without a leading 0; Arabic-Indic digits fail even though
// they are digits.
TEST(CheckUtils, QQNumbersAndEmails) {
    expectAll(&CheckUtils::isQQ, {
                                     {"5 digits", "12345", true},
                                     {"12 digits", "123456789012", true},
                                     {"leading 0", "01234", false},
                                     {"4 digits", "1234", false},
                                     {"13 digits", "1234567890123", false},
                                     {"Arabic-Indic digits", QString::fromUtf8("١٢٣٤٥"), false},
                                 });
    // The suffix "@example.com" is 12 characters, so kMaxEmailLength - 12 letters before it make
    // exactly the cap and pass; one letter more is refused. A domain needs a dot, and spaces, line
    // breaks and non-ASCII letters fail.
    expectAll(
        &CheckUtils::isEmail,
        {
            {"dots, hyphens, underscores", "first.last_n-1@mail-host.example.com", true},
            {"no dot after the at sign", "user@localhost", false},
            {"a space", "us er@example.com", false},
            {"trailing line break", "user@example.com\n", false},
            {"non-ASCII letter", QString::fromUtf8("usé@example.com"), false},
            {"at the length cap", QString("a").repeated(CheckUtils::kMaxEmailLength - 12) + "@example.com", true},
            {"over the length cap", QString("a").repeated(CheckUtils::kMaxEmailLength - 11) + "@example.com", false},
        });
}
