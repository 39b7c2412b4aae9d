#include "home_logic.h"

namespace app {

HomeLogic::HomeLogic() : PageLogic(state_) {}

}  // namespace app
