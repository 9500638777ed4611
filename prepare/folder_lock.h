#pragma once
// One launcher at a time prepares a given CAD folder. A double-click done
// twice, or a slow machine, starts several launchers at once; without this
// they copy the same runtime files over each other, each finds the others'
// copies in its way, and every one of them ends not ready.
//
// The lock's name can be computed by anyone, and anyone can make the
// object first and hold it. A privileged run therefore waits only for a
// lock that a trusted account made (an administrator's launcher, SYSTEM's
// tool), and all its waits together are bounded, so that no user can hold
// up a startup script for longer than one wait, however many profiles.

#include <windows.h>

#include <cstddef>
#include <optional>

#include "common/scoped.h"

// Longest lock name, terminator included.
constexpr size_t kFolderLockNameCapacity = 64;

// How long one process waits for other launchers to finish preparing the
// folders it prepares, in milliseconds, all its waits together. An earlier
// one that is stuck (a network share that does not answer) holds nobody up
// for longer: the later one then goes ahead on its own, which the copy's
// own safeguards allow.
constexpr unsigned long kFolderLockWaitMs = 60000;

// The name of the lock for `cadFolder`: "Global\OndrelPrepare_" and a hash
// of the folder's full path in one spelling: "\\?\" and "\\.\" dropped
// ("\\?\UNC\" read as "\\"), "/" read as "\", "." and ".." resolved,
// trailing dots and backslashes dropped, ASCII letters in one case. So
// every spelling of one folder, whichever program or profile uses it,
// meets the same lock. Of fixed length whatever the folder, and without a
// backslash after the namespace. Global, because what it guards is the
// machine's: the CAD folder and the machine-wide entry are shared by every
// user and every session. False only when `capacity` is too small.
[[nodiscard]] bool FolderLockName(const char* cadFolder, char* out, size_t capacity);

// The time a process may still spend waiting for folder locks, shared by
// every lock it asks for.
class LockWaitBudget {
public:
    explicit LockWaitBudget(unsigned long totalMs) : remainingMs_(totalMs) {}

    [[nodiscard]] unsigned long remainingMs() const { return remainingMs_; }
    void Spend(unsigned long ms) { remainingMs_ = ms < remainingMs_ ? remainingMs_ - ms : 0; }

private:
    unsigned long remainingMs_;
};

// This process's budget: kFolderLockWaitMs in all.
LockWaitBudget& ThisProcessLockWait();

// Whether this process may wait for a lock whose object `owner` owns. A
// run whose account is trusted (an administrator, SYSTEM) waits only for
// a trusted owner: a lock a standard user made is theirs to hold for ever,
// and a standard user's launcher cannot write a CAD folder that the
// privileged run may prepare anyway. Any other run waits for every lock,
// as its own launchers' locks are owned by the user it runs as. An owner
// that cannot be read (null) is trusted by no privileged run.
[[nodiscard]] bool MayWaitForLockOwnedBy(PSID owner, bool privilegedRun);

// Whether this process's account is trusted: its user is SYSTEM or its
// token holds Administrators.
[[nodiscard]] bool ThisProcessIsPrivileged();

// Holds the lock of one CAD folder for its lifetime. The constructor waits
// for another launcher to let go at most what the budget has left (and
// takes that time from it); a lock whose holder died is taken over. When
// the lock cannot be had, held() is false, outcome() says why, and the
// caller goes ahead without it.
class FolderLock {
public:
    enum class Outcome {
        Held,
        // Another launcher held it for all the time the budget had left.
        WaitRanOut,
        // An account that is not trusted made the object: not waited for.
        MadeByOthers,
        // The system refused the object (or the name could not be made).
        NoObject,
    };

    // The process's own budget.
    explicit FolderLock(const char* cadFolder);
    FolderLock(const char* cadFolder, LockWaitBudget& budget);
    // A budget of `waitMs` for this lock alone.
    FolderLock(const char* cadFolder, unsigned long waitMs);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    [[nodiscard]] bool held() const { return outcome_ == Outcome::Held; }
    [[nodiscard]] Outcome outcome() const { return outcome_; }

private:
    void Take(const char* cadFolder, LockWaitBudget& budget);

    unique_handle mutex_;
    Outcome outcome_ = Outcome::NoObject;
};

// Says in the log why a preparation of `cadFolder` goes ahead without the
// lock `lock` (nothing when it is held).
void LogLockNotHeld(const FolderLock& lock, const char* cadFolder);

// The lock of the folder one preparation works on, taken only when that
// preparation is about to write: a start that finds everything in place
// writes nothing, so it waits for nobody and makes no lock object. While
// one is alive, each place that writes first asks FolderLockTakenNow().
// Its lock, once taken, is held until it goes. One preparation at a time.
class FolderLockAtFirstWrite {
public:
    explicit FolderLockAtFirstWrite(const char* cadFolder);
    ~FolderLockAtFirstWrite();
    FolderLockAtFirstWrite(const FolderLockAtFirstWrite&) = delete;
    FolderLockAtFirstWrite& operator=(const FolderLockAtFirstWrite&) = delete;

    // Takes the lock unless it was taken before; true when taken now.
    [[nodiscard]] bool TakeNow();

private:
    const char* folder_;
    std::optional<FolderLock> lock_;
    FolderLockAtFirstWrite* previous_;
};

// Before a preparation's write: takes the lock of its folder if it has not
// been taken yet. True when it was taken by this call: another launcher may
// have held the folder and prepared it meanwhile, so whatever was found
// before this call is looked at again before anything is written. False
// when it was taken before, or no preparation with a lock to take is in
// progress.
[[nodiscard]] bool FolderLockTakenNow();
