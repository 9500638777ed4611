#pragma once
// Waiting for what another process (or the system) does, for the tests, the
// benchmarks and the small programs they start: the condition is looked at
// again and again until it holds or the time is up. Header-only, so that a
// program the tests start needs no library for it.

#include <windows.h>

#include <functional>

namespace testwait {

// Checks `condition` until it holds or `timeoutMs` has passed, pausing
// `pollMs` between checks and checking once more when the time is up; true
// when it held. With a `process`, a pause ends as soon as that process ends,
// so that a condition about its end is seen at once (once it has ended, the
// pauses are plain ones).
[[nodiscard]] inline bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs,
                                    DWORD pollMs = 10, HANDLE process = nullptr) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (condition()) {
            return true;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            return false;
        }
        const DWORD pause = deadline - now < pollMs ? static_cast<DWORD>(deadline - now) : pollMs;
        if (process != nullptr && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
            WaitForSingleObject(process, pause);
        } else {
            Sleep(pause);
        }
    }
}

}  // namespace testwait
