#include "register_logic.h"

namespace app {

RegisterLogic::RegisterLogic() : PageLogic(state_) {}

}  // namespace app
