#pragma once
// One launcher at a time prepares a given CAD folder. A double-click done
// twice, or a slow machine, starts several launchers at once; without this
// they copy the same runtime files over each other, each finds the others'
// copies in its way, and every one of them ends not ready.

#include <cstddef>

#include "common/scoped.h"

// Longest lock name, terminator included.
constexpr size_t kFolderLockNameCapacity = 64;

// How long a later launcher waits for an earlier one to finish preparing the
// same folder, in milliseconds. An earlier one that is stuck (a network
// share that does not answer) holds nobody up for longer: the later one
// then goes ahead on its own, which the copy's own safeguards allow.
constexpr unsigned long kFolderLockWaitMs = 60000;

// The name of the lock for `cadFolder`: "Global\OndrelPrepare_" and a hash
// of the folder with ASCII letters in one case and trailing backslashes
// dropped, so that every spelling ZWCAD's profiles use for one folder
// meets the same lock. Of fixed length whatever the folder, and without a
// backslash after the namespace. Global, because what it guards is the
// machine's: the CAD folder and the machine-wide entry are shared by every
// user and every session. False only when `capacity` is too small.
[[nodiscard]] bool FolderLockName(const char* cadFolder, char* out, size_t capacity);

// Holds the lock of one CAD folder for its lifetime. The constructor waits
// at most kFolderLockWaitMs for another launcher to let go; a lock whose
// holder died is taken over. When the lock cannot be had (the wait ran out,
// or the system refuses the object), held() is false and the caller goes
// ahead without it.
class FolderLock {
public:
    explicit FolderLock(const char* cadFolder, unsigned long waitMs = kFolderLockWaitMs);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    [[nodiscard]] bool held() const { return held_; }

private:
    unique_handle mutex_;
    bool held_ = false;
};
