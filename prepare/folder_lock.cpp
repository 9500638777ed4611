#include "prepare/folder_lock.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "common/admin_only.h"
#include "common/log.h"
#include "common/process_token.h"
#include "common/text.h"

namespace {

// Room for a folder as a profile gives it and for its full path.
constexpr size_t kSpellingCapacity = MAX_PATH + 8;

template <typename Char>
Char UpperAscii(Char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<Char>(c - 'a' + 'A') : c;
}

// `text` begins with `start`, ASCII letters in either case.
bool BeginsWith(const wchar_t* text, const wchar_t* start) {
    for (; *start != L'\0'; ++start, ++text) {
        if (UpperAscii(*text) != UpperAscii(*start)) {
            return false;
        }
    }
    return true;
}

// `folder` with the prefixes that only tell the system how to read the
// rest taken off: "\\?\UNC\srv\x" and "\\.\UNC\srv\x" are "\\srv\x",
// "\\?\C:\x" and "\\.\C:\x" are "C:\x". Separators are backslashes by now.
void DropPrefix(const wchar_t* folder, wchar_t (&plain)[kSpellingCapacity]) {
    const bool prefixed = BeginsWith(folder, L"\\\\?\\") || BeginsWith(folder, L"\\\\.\\");
    if (prefixed && BeginsWith(folder + 4, L"UNC\\")) {
        plain[0] = L'\\';
        plain[1] = L'\\';
        wcsncpy(plain + 2, folder + 8, kSpellingCapacity - 2);
        plain[kSpellingCapacity - 1] = L'\0';
        return;
    }
    wcsncpy(plain, prefixed ? folder + 4 : folder, kSpellingCapacity);
    plain[kSpellingCapacity - 1] = L'\0';
}

// The one spelling of `folder` its lock is named after, and its length;
// 0 when the folder's text cannot be read as a path.
size_t OneSpelling(const char* folder, wchar_t (&spelling)[kSpellingCapacity]) {
    wchar_t given[kSpellingCapacity];
    const UINT codePage = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    if (MultiByteToWideChar(codePage, 0, folder, -1, given, kSpellingCapacity) <= 0) {
        return 0;
    }
    for (wchar_t* c = given; *c != L'\0'; ++c) {
        *c = *c == L'/' ? L'\\' : *c;
    }
    wchar_t plain[kSpellingCapacity];
    DropPrefix(given, plain);
    // The system's own reading of the path resolves "." and ".." and the
    // current folder of a relative one, as every file call on it would.
    const DWORD full = GetFullPathNameW(plain, kSpellingCapacity, spelling, nullptr);
    if (full == 0 || full >= kSpellingCapacity) {
        wcsncpy(spelling, plain, kSpellingCapacity);
    }
    size_t length = wcslen(spelling);
    // "C:\ZW." and "C:\ZW\" name C:\ZW; the root's own backslash stays.
    while (length > 3 && (spelling[length - 1] == L'\\' || spelling[length - 1] == L'.')) {
        --length;
    }
    for (size_t i = 0; i < length; ++i) {
        spelling[i] = UpperAscii(spelling[i]);
    }
    spelling[length] = L'\0';
    return length;
}

// FNV-1a over the folder's one spelling, both bytes of each character.
// Two folders that happen to share a hash only wait for each other.
uint64_t FolderHash(const char* folder) {
    uint64_t hash = 14695981039346656037ull;
    auto add = [&hash](unsigned value) {
        hash ^= value & 0xFFu;
        hash *= 1099511628211ull;
    };
    wchar_t spelling[kSpellingCapacity];
    const size_t length = OneSpelling(folder, spelling);
    if (length == 0) {
        // Not text of this code page: its bytes as they are, which meet
        // only the same bytes.
        for (const char* c = folder; *c != '\0'; ++c) {
            add(static_cast<unsigned char>(UpperAscii(*c)));
        }
        return hash;
    }
    for (size_t i = 0; i < length; ++i) {
        add(static_cast<unsigned>(spelling[i]));
        add(static_cast<unsigned>(spelling[i]) >> 8);
    }
    return hash;
}

// The lock as a privileged run makes it: owned by Administrators, which
// is what tells a later privileged run that an administrator made it;
// SYSTEM and Administrators may do anything with it, everyone else only
// wait on it and read who owns it (a standard user's launcher waits for an
// administrator's preparation like any other; one whose token holds
// Administrators deny-only reads the owner first, as a privileged run does).
constexpr char kLockDescriptor[] = "O:BAD:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00120000;;;WD)";

// Created owned by Administrators where this process may give it to them
// (its token holds them enabled), else with the system's defaults, as a
// standard user's launcher makes it. A lock this call makes is held by this
// process from the start, which saves the wait on it; the system holds
// nothing for the caller of a lock that was already there.
HANDLE CreateLock(const char* name) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorA(kLockDescriptor, SDDL_REVISION_1,
                                                             &descriptor, nullptr)) {
        const unique_hlocal owned(descriptor);
        SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
        SetLastError(ERROR_SUCCESS);
        HANDLE mutex = CreateMutexA(&attributes, TRUE, name);
        if (mutex != nullptr || GetLastError() != ERROR_INVALID_OWNER) {
            return mutex;
        }
    }
    SetLastError(ERROR_SUCCESS);
    return CreateMutexA(nullptr, TRUE, name);
}

// Creates the lock, or opens it when another account made it first and its
// security lets us no further than waiting on it and reading its owner.
// `existed` tells whether another process made it; when not, this process
// holds it already.
HANDLE OpenLock(const char* name, bool& existed) {
    HANDLE mutex = CreateLock(name);
    existed = GetLastError() == ERROR_ALREADY_EXISTS;
    if (mutex == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
        existed = true;
        mutex = OpenMutexA(SYNCHRONIZE | READ_CONTROL, FALSE, name);
        if (mutex == nullptr) {
            mutex = OpenMutexA(SYNCHRONIZE, FALSE, name);
        }
    }
    return mutex;
}

// The owner of the lock another process made decides whether we wait.
bool MayWaitFor(HANDLE mutex) {
    const bool privileged = ThisProcessIsPrivileged();
    if (!privileged) {
        return true;
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(mutex, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        descriptor = nullptr;
        owner = nullptr;
    }
    const unique_hlocal owned(descriptor);
    return MayWaitForLockOwnedBy(owner, privileged);
}

// Whether the user of this process is one a privileged run trusts.
bool ProcessUserIsTrusted() {
    const PSID user = ThisProcessToken().user();
    return user != nullptr && AccountIsTrusted(user);
}

}  // namespace

bool FolderLockName(const char* cadFolder, char* out, size_t capacity) {
    uint64_t hash = FolderHash(cadFolder);
    return FormatText(out, capacity, "Global\\OndrelPrepare_%08lX%08lX",
                      static_cast<unsigned long>(hash >> 32),
                      static_cast<unsigned long>(hash & 0xFFFFFFFFu));
}

LockWaitBudget& ThisProcessLockWait() {
    static LockWaitBudget budget(kFolderLockWaitMs);
    return budget;
}

bool MayWaitForLockOwnedBy(PSID owner, bool privilegedRun) {
    return !privilegedRun || AccountIsTrusted(owner);
}

bool ThisProcessIsPrivileged() {
    static const bool privileged = ProcessUserIsTrusted();
    return privileged;
}

FolderLock::FolderLock(const char* cadFolder) {
    Take(cadFolder, ThisProcessLockWait());
}

FolderLock::FolderLock(const char* cadFolder, LockWaitBudget& budget) {
    Take(cadFolder, budget);
}

FolderLock::FolderLock(const char* cadFolder, unsigned long waitMs) {
    LockWaitBudget budget(waitMs);
    Take(cadFolder, budget);
}

void FolderLock::Take(const char* cadFolder, LockWaitBudget& budget) {
    char name[kFolderLockNameCapacity];
    if (!FolderLockName(cadFolder, name, sizeof(name))) {
        return;
    }
    bool existed = false;
    mutex_.reset(OpenLock(name, existed));
    if (!mutex_) {
        return;
    }
    if (existed && !MayWaitFor(mutex_.get())) {
        // Not ours to wait for, and never held: let it go at once.
        mutex_.reset();
        outcome_ = Outcome::MadeByOthers;
        return;
    }
    if (!existed) {
        outcome_ = Outcome::Held;
        return;
    }
    const ULONGLONG start = GetTickCount64();
    const DWORD waited = WaitForSingleObject(mutex_.get(), budget.remainingMs());
    budget.Spend(static_cast<unsigned long>(GetTickCount64() - start));
    // An abandoned lock: its holder ended mid-way. The lock is ours now; what
    // that launcher left half done is put right by this preparation.
    outcome_ =
        waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED ? Outcome::Held : Outcome::WaitRanOut;
}

FolderLock::~FolderLock() {
    // Let go before the handle closes; the handle itself goes with mutex_.
    if (held()) {
        ReleaseMutex(mutex_.get());
    }
}

void LogLockNotHeld(const FolderLock& lock, const char* cadFolder) {
    // Another launcher preparing this folder right now is waited for; it
    // then leaves nothing to do here. Without the lock (the wait ran out,
    // or a lock of that name was made by an account this run does not
    // trust) the work goes ahead all the same.
    switch (lock.outcome()) {
        case FolderLock::Outcome::Held:
            break;
        case FolderLock::Outcome::WaitRanOut:
            LogLine("  another launcher kept %s to itself too long; going ahead alongside it",
                    cadFolder);
            break;
        case FolderLock::Outcome::MadeByOthers:
            LogLine(
                "  the lock of %s was made by an account that is no administrator; going "
                "ahead without waiting for it",
                cadFolder);
            break;
        case FolderLock::Outcome::NoObject:
            LogLine("  the lock of %s could not be made; going ahead without it", cadFolder);
            break;
    }
}

namespace {
// The preparation in progress whose lock is taken at its first write.
FolderLockAtFirstWrite* g_atFirstWrite = nullptr;
}  // namespace

FolderLockAtFirstWrite::FolderLockAtFirstWrite(const char* cadFolder)
    : folder_(cadFolder), previous_(g_atFirstWrite) {
    g_atFirstWrite = this;
}

FolderLockAtFirstWrite::~FolderLockAtFirstWrite() {
    g_atFirstWrite = previous_;
}

bool FolderLockAtFirstWrite::TakeNow() {
    if (lock_) {
        return false;
    }
    lock_.emplace(folder_);
    LogLockNotHeld(*lock_, folder_);
    return true;
}

bool FolderLockTakenNow() {
    return g_atFirstWrite != nullptr && g_atFirstWrite->TakeNow();
}
