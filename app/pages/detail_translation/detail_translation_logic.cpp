#include "detail_translation_logic.h"

namespace app {

DetailTranslationLogic::DetailTranslationLogic() : PageLogic(state_) {}

}  // namespace app
