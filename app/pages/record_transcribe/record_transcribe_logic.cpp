#include "record_transcribe_logic.h"

namespace app {

RecordTranscribeLogic::RecordTranscribeLogic() : PageLogic(state_) {}

}  // namespace app
