#include "account_sdk.h"

namespace account {
namespace {
ConfigOptions current;
}

void AccountSdk::init(const ConfigOptions& options) { current = options; }

const ConfigOptions& AccountSdk::options() { return current; }

}  // namespace account
