#include "auth_logic.h"

namespace app {

AuthLogic::AuthLogic() : PageLogic(state_) {}

}  // namespace app
