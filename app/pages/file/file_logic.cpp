#include "file_logic.h"

namespace app {

FileLogic::FileLogic() : PageLogic(state_) {}

}  // namespace app
