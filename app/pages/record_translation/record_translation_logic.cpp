#include "record_translation_logic.h"

namespace app {

RecordTranslationLogic::RecordTranslationLogic() : PageLogic(state_) {}

}  // namespace app
