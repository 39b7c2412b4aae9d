/*
 * Implements the hover-input rules. The filter walks the text once, the caret position comes from
 * filtering the text before the caret, the verdict comes from CheckUtils, and the message is
 * chosen by field kind, strictness and emptiness.
 */
#include "hover_input_rules.h"

#include "utils/check_utils.h"

namespace app {

HoverInputRules* HoverInputRules::create(QQmlEngine*, QJSEngine*) {
    static HoverInputRules* rules = new HoverInputRules;  // lives for the process
    QQmlEngine::setObjectOwnership(rules, QQmlEngine::CppOwnership);
    return rules;
}

QString HoverInputRules::accepted(const QString& text, bool digitsOnly, int maxLength) {
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        // The cap is tested before the digit test, so skipped characters never count:
        // accepted("12a345", true, 4) gives "1234".
        if (maxLength > 0 && kept.size() >= maxLength) break;
        if (digitsOnly && (c < u'0' || c > u'9')) continue;
        kept += c;
    }
    return kept;
}

int HoverInputRules::acceptedCursor(const QString& text, int cursor, bool digitsOnly, int maxLength) {
    // Example: "a1b2" with the caret at 3 and digitsOnly filters "a1b" to "1", so the caret lands
    // at 1.
    return int(accepted(text.left(cursor), digitsOnly, maxLength).size());
}

bool HoverInputRules::fails(const QString& text, bool isPassword) {
    return isPassword ? !CheckUtils::isValidPassword(text) : !CheckUtils::isPhoneNumber(text);
}

QString HoverInputRules::message(const QString& text, bool isPassword, bool strictPassword, const QString& previous) {
    // Passing text keeps whatever message was shown rather than clearing it.
    if (!fails(text, isPassword)) return previous;
    if (!isPassword)
        return text.isEmpty() ? QStringLiteral("请输入手机号") : QStringLiteral("手机号格式不正确，请重新输入");
    if (text.isEmpty()) return strictPassword ? QStringLiteral("请输入6-16位密码") : QStringLiteral("请输入密码");
    if (!strictPassword) return QString();  // the login screen shows the border only
    // Length is tested before composition, so a too-short password gets the length message even
    // when its characters also fail.
    if (!CheckUtils::isValidPasswordLength(text)) return QStringLiteral("请输入6-16位密码");
    return QStringLiteral("密码需满足“包含字母、数字、特殊字符的2种”");
}

}  // namespace app
