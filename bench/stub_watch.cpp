#include "bench/stub_watch.h"

#include "bench/timing.h"

namespace bench {

namespace {

StubTimes& Failed(StubTimes& times, const char* failure, DWORD error = GetLastError()) {
    times.failure = failure;
    times.error = error;
    return times;
}

}  // namespace

StubWatch::StubWatch(const e2e::Profile& profile)
    : profile_(profile),
      before_(profile.Starts().size()),
      writes_(FindFirstChangeNotificationA(
          profile.folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE)),
      armError_(writes_ ? 0 : GetLastError()) {}

bool StubWatch::RecordHoldsOneMore(ULONGLONG deadline) const {
    for (;;) {
        if (profile_.Starts().size() > before_) {
            return true;
        }
        // Told of the write, the watch may find the stub still holding the
        // record, which it writes with no sharing; letting go of it is no
        // write the system tells of, so the watch looks again a moment later.
        unique_hfile record(CreateFileA(profile_.StartsRecord().c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
        if (record || GetLastError() != ERROR_SHARING_VIOLATION) {
            // Free now: the stub may have let go since the look above.
            record.reset();
            return profile_.Starts().size() > before_;
        }
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(1);
    }
}

StubTimes StubWatch::Wait(HANDLE process, double startMs, DWORD patienceMs, bool untilEnd) {
    StubTimes times;
    if (!armed()) {
        return Failed(times, "the folder's writes cannot be watched", armError_);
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
        if (woke == WAIT_TIMEOUT) {
            return times;
        }
        if (woke >= WAIT_OBJECT_0 + count) {
            return Failed(times, "the wait failed");
        }
        if (handles[woke - WAIT_OBJECT_0] == process) {
            times.lifetime = at;
            continue;
        }
        // Armed again before the record is read, so that a write after
        // this look is told too.
        if (!FindNextChangeNotification(writes_.get())) {
            return Failed(times, "the watch cannot be armed again");
        }
        if (RecordHoldsOneMore(deadline)) {
            times.toStub = at;
        }
    }
}

}  // namespace bench
