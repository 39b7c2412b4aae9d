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

}  // namespace app
