#include "prepare/folder_lock.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "common/text.h"

namespace {

char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// FNV-1a over the folder as one spelling: ASCII letters upper-cased, the
// trailing backslashes left out. Two folders that happen to share a hash
// only wait for each other.
uint64_t FolderHash(const char* folder) {
    size_t length = strlen(folder);
    while (length > 0 && folder[length - 1] == '\\') {
        --length;
    }
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(UpperAscii(folder[i]));
        hash *= 1099511628211ull;
    }
    return hash;
}

// Creates the lock, or opens it when another account made it first and its
// default security lets us no further than waiting on it.
HANDLE OpenLock(const char* name) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    if (mutex == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
        mutex = OpenMutexA(SYNCHRONIZE, FALSE, name);
    }
    return mutex;
}

}  // namespace

bool FolderLockName(const char* cadFolder, char* out, size_t capacity) {
    uint64_t hash = FolderHash(cadFolder);
    return FormatText(out, capacity, "Global\\OndrelPrepare_%08lX%08lX",
                      static_cast<unsigned long>(hash >> 32),
                      static_cast<unsigned long>(hash & 0xFFFFFFFFu));
}

FolderLock::FolderLock(const char* cadFolder, unsigned long waitMs) {
    char name[kFolderLockNameCapacity];
    if (!FolderLockName(cadFolder, name, sizeof(name))) {
        return;
    }
    mutex_.reset(OpenLock(name));
    if (!mutex_) {
        return;
    }
    // An abandoned lock: its holder ended mid-way. The lock is ours now; what
    // that launcher left half done is put right by this preparation.
    DWORD waited = WaitForSingleObject(mutex_.get(), waitMs);
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

FolderLock::~FolderLock() {
    // Let go before the handle closes; the handle itself goes with mutex_.
    if (held_) {
        ReleaseMutex(mutex_.get());
    }
}
