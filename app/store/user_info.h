#pragma once
// The logged-in user, held in memory for the whole process; empty until a login fills it.
#include <QString>
#include <optional>

namespace app {

class UserInfo {
public:
    static UserInfo& instance();

    std::optional<QString> session;
    std::optional<QString> userId;  // nothing or empty while nobody is logged in
    std::optional<QString> phone;

    // Forgets the user id and the session (logout, session expiry); the phone number stays.
    void clear();
    // "138****5678": the first three and the characters 8 to 11; "" without a phone number.
    QString getMaskPhoneNumber() const;
};

}  // namespace app
