/*
 * Keeps one process-wide user, created on the first call to instance().
 */
#include "user_info.h"

namespace app {

UserInfo& UserInfo::instance() {
    static UserInfo user;
    return user;
}

void UserInfo::clear() {
    userId.reset();
    session.reset();
}

QString UserInfo::getMaskPhoneNumber() const {
    if (!phone || phone->isEmpty()) return {};
    // A phone of 13812345678 yields "138****5678".
    return phone->left(3) + "****" + phone->mid(7, 4);
}

}  // namespace app
