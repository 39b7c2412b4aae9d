#pragma once
// How long a test waits for what the program does promptly on a quiet machine. The suite runs
// every test program at once, on cores that busy neighbours share (load 40): a step of a few
// milliseconds alone, or a screen's first load of about a second, can then take many seconds.
// A wait on a condition ends as soon as the condition holds, so the long bound costs a passing
// test nothing. A check that something does not happen waits a short, fixed time instead.

namespace testing_support {

inline constexpr int kLoadedMachineWaitMs = 60000;

}  // namespace testing_support
