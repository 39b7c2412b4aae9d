#include "trans_task_manager.h"

namespace app {

void TransTaskManager::init() {}

}  // namespace app
