#include "settings_logic.h"

namespace app {

SettingsLogic::SettingsLogic() : PageLogic(state_) {}

}  // namespace app
