// Bounded waits; see Polling.h.
#include "tests/support/Polling.h"

namespace testsupport {

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs, DWORD pollMs) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    for (;;) {
        if (condition()) return true;
        if (::GetTickCount64() >= end) return false;
        ::Sleep(pollMs);
    }
}

}  // namespace testsupport
