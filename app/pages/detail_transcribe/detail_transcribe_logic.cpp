#include "detail_transcribe_logic.h"

namespace app {

DetailTranscribeLogic::DetailTranscribeLogic() : PageLogic(state_) {}

}  // namespace app
