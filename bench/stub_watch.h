#pragma once
// Timing a program that starts the stub ZWCAD.exe, without getting in its
// way. Wine answers every program's calls from one server, one request at a
// time, and the stub writes its record with no sharing. A benchmark that
// looked at the record every millisecond would make several requests of its
// own each time, which the measured program's requests wait behind, and
// would now and then hold the record just as the stub opens it, which makes
// the stub wait its own pause. So the watch asks the system to say when a
// file in the profile's folder is written, reads the record only then, and
// otherwise sleeps in one wait for that or for the program's end.

#include <windows.h>

#include <cstddef>

#include "common/scoped.h"
#include "tests/support/e2e/suite.h"

namespace bench {

struct ChangeNotificationTraits {
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE notification) { FindCloseChangeNotification(notification); }
};
using unique_change_notification = unique_any<HANDLE, ChangeNotificationTraits>;

// Milliseconds from the program's start, -1 for what did not come.
struct StubTimes {
    double toStub = -1;    // until the stub's record of one more start appeared
    double lifetime = -1;  // until the program ended
    // Why a time did not come, for the benchmark's report; null when both
    // came or the patience ran out.
    const char* failure = nullptr;
    DWORD error = 0;  // the system's error behind `failure`, 0 when none
};

class StubWatch {
public:
    // Made before the program starts, so that no write of its stub is
    // missed; the starts recorded so far are the ones before it.
    explicit StubWatch(const e2e::Profile& profile);

    bool armed() const { return static_cast<bool>(writes_); }

    // Waits, at most `patienceMs`, for the stub's record and for `process`
    // (started at `startMs`, by bench::NowMs) to end; with `untilEnd`
    // false, only for the record.
    StubTimes Wait(HANDLE process, double startMs, DWORD patienceMs, bool untilEnd = true);

private:
    // The record holds a start more than before the program started; false
    // when it does not yet (or not before `deadline`).
    bool RecordHoldsOneMore(ULONGLONG deadline) const;

    const e2e::Profile& profile_;
    size_t before_;
    unique_change_notification writes_;
    DWORD armError_ = 0;  // why the folder could not be watched
};

}  // namespace bench
