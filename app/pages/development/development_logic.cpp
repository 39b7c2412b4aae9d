#include "development_logic.h"

namespace app {

DevelopmentLogic::DevelopmentLogic() : PageLogic(state_) {}

}  // namespace app
