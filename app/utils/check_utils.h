#pragma once
// Input checks of the account screens and the feedback dialog. Each check looks at the whole
// text as given: nothing is trimmed and no case is changed. Lengths count UTF-16 units.
#include <QString>

namespace app {

class CheckUtils {
public:
    // Longest e-mail address accepted (the mail system's own limit on an address).
    static constexpr int kMaxEmailLength = 254;

    // A mainland mobile number: 11 digits, 1 and an allowed pair of second and third digits.
    static bool isPhoneNumber(const QString& text);
    // 6 to 16 UTF-16 units and no line break (LF, CR, U+2028, U+2029).
    static bool isValidPasswordLength(const QString& text);
    // At least two of: an ASCII letter, an ASCII digit, an ASCII punctuation character.
    static bool isPasswordContainTwoTypes(const QString& text);
    static bool isValidPassword(const QString& text);
    // 5 to 12 digits, the first not 0.
    static bool isQQ(const QString& text);
    static bool isEmail(const QString& text);
};

}  // namespace app
