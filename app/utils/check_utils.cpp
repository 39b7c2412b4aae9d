/*
 * Checks account-form input with anchored regular expressions, compiled once into function-local
 * statics, and with character loops for passwords.
 */
#include "check_utils.h"

#include <QRegularExpression>

namespace app {
namespace {

// Anchored at the very start and end of the text (\A...\z): a trailing line break never
// matches. \d and \w stay ASCII since Unicode properties are off.
bool matchesWhole(const QRegularExpression& pattern, const QString& text) { return pattern.match(text).hasMatch(); }

// anchoredPattern makes a match cover the whole text rather than a substring.
QRegularExpression whole(const QString& pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

bool isLineBreak(QChar c) { return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029); }

}  // namespace

bool CheckUtils::isPhoneNumber(const QString& text) {
    // Eleven digits: 1, an allowed two-digit prefix, then eight more; 13812345678 matches, while
    // 14612345678 fails at the 6.
    static const QRegularExpression pattern =
        whole(QStringLiteral("1(3[0-9]|4[579]|5[0-35-9]|6[2567]|7[0-8]|8[0-9]|9[0-35-9])\\d{8}"));
    return matchesWhole(pattern, text);
}

bool CheckUtils::isValidPasswordLength(const QString& text) {
    // Sizes count UTF-16 units, so a character outside the BMP counts as two.
    if (text.size() < 6 || text.size() > 16) return false;
    for (QChar c : text)
        if (isLineBreak(c)) return false;
    return true;
}

bool CheckUtils::isPasswordContainTwoTypes(const QString& text) {
    bool letter = false, digit = false, special = false;
    for (QChar c : text) {
        char16_t u = c.unicode();
        // The space and any non-ASCII character fall into no group, so they never help meet the
        // two-type rule.
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
            letter = true;
        else if (u >= '0' && u <= '9')
            digit = true;
        else if ((u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
                 (u >= 0x7B && u <= 0x7E))
            special = true;
    }
    // "abc123" has a letter and a digit, so true; "abcdef" has one type, so false.
    return int(letter) + int(digit) + int(special) >= 2;
}

bool CheckUtils::isValidPassword(const QString& text) {
    return isValidPasswordLength(text) && isPasswordContainTwoTypes(text);
}

bool CheckUtils::isQQ(const QString& text) {
    static const QRegularExpression pattern = whole(QStringLiteral("[1-9][0-9]{4,11}"));
    return matchesWhole(pattern, text);
}

bool CheckUtils::isEmail(const QString& text) {
    static const QRegularExpression pattern = whole(QStringLiteral("[\\w\\.-]+@[\\w\\.-]+\\.\\w+"));
    return text.size() <= kMaxEmailLength && matchesWhole(pattern, text);
}

}  // namespace app
