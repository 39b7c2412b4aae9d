#include "trans_language_util.h"

namespace app {

void TransLanguageUtil::initialize() {}

}  // namespace app
