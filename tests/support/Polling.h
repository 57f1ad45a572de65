// Bounded waits of the test programs: every wait for another process, a
// window or a file polls with a time limit, so nothing waits forever.
#pragma once

#include <windows.h>

#include <functional>

namespace testsupport {

// Polls `condition` every `pollMs` until it holds or `timeoutMs` passed;
// returns its last result.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs, DWORD pollMs = 20);

}  // namespace testsupport
