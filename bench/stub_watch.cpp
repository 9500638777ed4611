#include "bench/stub_watch.h"

#include "bench/timing.h"

namespace bench {

StubWatch::StubWatch(const e2e::Profile& profile)
    : profile_(profile),
      before_(profile.Starts().size()),
      writes_(FindFirstChangeNotificationA(profile.folder.c_str(), FALSE,
                                           FILE_NOTIFY_CHANGE_SIZE |
                                               FILE_NOTIFY_CHANGE_LAST_WRITE)) {}

StubTimes StubWatch::Wait(HANDLE process, double startMs, DWORD patienceMs, bool untilEnd) {
    StubTimes times;
    if (!armed()) {
        return times;
    }
    const ULONGLONG deadline = GetTickCount64() + patienceMs;
    for (;;) {
        const bool waitForStub = times.toStub < 0;
        const bool waitForEnd = untilEnd && times.lifetime < 0;
        const ULONGLONG now = GetTickCount64();
        if ((!waitForStub && !waitForEnd) || now >= deadline) {
            return times;
        }
        HANDLE handles[2];
        DWORD count = 0;
        if (waitForEnd) {
            handles[count++] = process;
        }
        if (waitForStub) {
            handles[count++] = writes_.get();
        }
        const DWORD woke =
            WaitForMultipleObjects(count, handles, FALSE, static_cast<DWORD>(deadline - now));
        // The moment it woke, before the record is read.
        const double at = NowMs() - startMs;
        if (woke >= WAIT_OBJECT_0 + count) {
            return times;
        }
        if (handles[woke - WAIT_OBJECT_0] == process) {
            times.lifetime = at;
            continue;
        }
        // Armed again before the record is read, so that a write after
        // this look is told too.
        if (!FindNextChangeNotification(writes_.get())) {
            return times;
        }
        if (profile_.Starts().size() > before_) {
            times.toStub = at;
        }
    }
}

}  // namespace bench
