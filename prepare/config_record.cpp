#include "prepare/config_record.h"

#include <windows.h>

#include <cstring>
#include <utility>

#include "common/log.h"
#include "common/registry.h"
#include "common/scoped.h"
#include "common/suite_files.h"
#include "common/text.h"
#include "prepare/folder_lock.h"
#include "prepare/partial_copies.h"
#include "prepare/step_failures.h"
#include "prepare/suite_trust.h"

namespace {

// Room for the recorded versions of one folder: each digest and its zero,
// and the list's closing zero.
constexpr DWORD kVersionListCapacity = kRecordedVersions * kDigestTextCapacity + 1;

constexpr DWORD kDigestBlock = 32 * 1024;

// The record's keys, from the deepest up, removed in this order once each
// holds nothing: nothing of the suite's stays behind when it is removed.
constexpr const char* kRecordPath[] = {
    kHostConfigRecordKey,
    kMadeKeysRecordKey,
    kRecordKey,
    "SOFTWARE\\" ONDREL_MAKER_NAME "\\" ONDREL_SUITE_NAME,
    "SOFTWARE\\" ONDREL_MAKER_NAME,
};

// The folder's value name: the folder without its trailing backslashes (a
// value name is found whatever its letter case).
bool FolderValueName(const char* cadFolder, char (&name)[kPathCapacity]) {
    if (!CopyText(name, cadFolder)) {
        return false;
    }
    size_t length = strlen(name);
    while (length > 1 && name[length - 1] == '\\') {
        name[--length] = '\0';
    }
    return true;
}

bool IsDigest(const char* text) {
    if (strlen(text) != kDigestTextCapacity - 1) {
        return false;
    }
    for (const char* c = text; *c != '\0'; ++c) {
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// The versions recorded for one folder, as read: only well-formed digests
// count, whatever else the value holds.
struct VersionList {
    char digests[kRecordedVersions][kDigestTextCapacity] = {};
    size_t count = 0;

    bool Holds(const char* digest) const {
        for (size_t i = 0; i < count; ++i) {
            if (strcmp(digests[i], digest) == 0) {
                return true;
            }
        }
        return false;
    }
    void Add(const char* digest) {
        if (count == kRecordedVersions) {
            memmove(digests[0], digests[1], sizeof(digests[0]) * (kRecordedVersions - 1));
            --count;
        }
        memcpy(digests[count++], digest, kDigestTextCapacity);
    }
};

// Reads the list from `key`'s value `name`; a value of another type or too
// long holds no version. False only when the read itself failed.
bool ReadVersions(HKEY key, const char* name, VersionList& list) {
    list = VersionList();
    char data[kVersionListCapacity + 2];
    DWORD type = REG_NONE;
    DWORD size = kVersionListCapacity;
    const LONG read =
        RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    if (read == ERROR_FILE_NOT_FOUND || read == ERROR_MORE_DATA) {
        return true;
    }
    if (read != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(read));
        return false;
    }
    if (type != REG_MULTI_SZ) {
        return true;
    }
    // Two zeros after whatever was read, so the walk below ends within it.
    data[size] = '\0';
    data[size + 1] = '\0';
    for (const char* item = data; *item != '\0' && list.count < kRecordedVersions;
         item += strlen(item) + 1) {
        if (IsDigest(item) && !list.Holds(item)) {
            list.Add(item);
        }
    }
    return true;
}

bool WriteVersions(HKEY key, const char* name, const VersionList& list) {
    char data[kVersionListCapacity];
    size_t size = 0;
    for (size_t i = 0; i < list.count; ++i) {
        memcpy(data + size, list.digests[i], kDigestTextCapacity);
        size += kDigestTextCapacity;
    }
    data[size++] = '\0';
    const LONG set = RegSetValueExA(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data),
                                    static_cast<DWORD>(size));
    SetLastError(static_cast<DWORD>(set));
    return set == ERROR_SUCCESS;
}

// The record's keys that passed the key rule in this run. What passed
// stays so, as the release key does: only administrators could have
// changed it since. A key the record deletes is judged afresh once made
// again, as it takes its permissions from the key above it.
class PassedRecordKeys {
public:
    [[nodiscard]] bool Holds(const char* path) const {
        for (size_t i = 0; i < count_; ++i) {
            if (EqualsIgnoringCase(paths_[i], path)) {
                return true;
            }
        }
        return false;
    }
    void Add(const char* path) {
        if (count_ < kCapacity && !Holds(path) && CopyText(paths_[count_], path)) {
            ++count_;
        }
    }
    void ForgetAll() { count_ = 0; }

private:
    static constexpr size_t kCapacity = sizeof(kRecordPath) / sizeof(kRecordPath[0]);
    char paths_[kCapacity][kPathCapacity] = {};
    size_t count_ = 0;
};

PassedRecordKeys& PassedInThisRun() {
    static PassedRecordKeys passed;
    return passed;
}

// The record decides what a removal deletes and what a preparation
// replaces, so it is opened itself, never through a registry link, and in
// a privileged run used only when only administrators may change it: a
// record a user could write would let them name a host's own file the
// suite's. `refused` says the rule refused it, which the rule has reported.
bool OpenRecordKey(const char* path, REGSAM access, bool create, unique_hkey& key, bool& refused) {
    // Reading its permissions and values too: how the key's check reads
    // who may change it and tells a registry link.
    const REGSAM checkable = access | KEY_QUERY_VALUE | READ_CONTROL;
    unique_hkey opened;
    refused = false;
    if (!(create ? CreateKeyItself(HKEY_LOCAL_MACHINE, path, checkable, opened)
                 : OpenKeyItself(HKEY_LOCAL_MACHINE, path, checkable, opened))) {
        return false;
    }
    if (!PassedInThisRun().Holds(path)) {
        if (!KeyMayBeUsed(opened.get(), path)) {
            refused = true;
            return false;
        }
        PassedInThisRun().Add(path);
    }
    key = std::move(opened);
    return true;
}

bool OpenRecordKey(const char* path, REGSAM access, unique_hkey& key) {
    bool refused = false;
    return OpenRecordKey(path, access, false, key, refused);
}

// Each key of the record's path that holds nothing goes, from the deepest
// up; one that holds something keeps those above it.
void DeleteEmptyRecordKeys() {
    for (const char* path : kRecordPath) {
        unique_hkey key;
        if (!OpenKey(HKEY_LOCAL_MACHINE, path, KEY_READ, key)) {
            continue;  // not there, or not ours to look at
        }
        const bool empty = KeyHoldsNothing(key.get());
        key.reset();
        if (!empty) {
            return;
        }
        if (RegDeleteKeyA(HKEY_LOCAL_MACHINE, path) != ERROR_SUCCESS) {
            return;
        }
        PassedInThisRun().ForgetAll();
    }
}

// Deletes the value `name` of the record's key `path`, and the record's
// keys that this leaves empty.
void ForgetValue(const char* path, const char* name) {
    unique_hkey key;
    if (!OpenRecordKey(path, KEY_SET_VALUE, key)) {
        return;
    }
    const LONG deleted = RegDeleteValueA(key.get(), name);
    key.reset();
    if (deleted == ERROR_SUCCESS) {
        LogLine("  record: forgot %s", name);
        DeleteEmptyRecordKeys();
    }
}

bool OpenForDigest(const char* path, unique_hfile& file) {
    file.reset(CreateFileA(path, GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(file);
}

}  // namespace

bool DigestOfFile(const char* path, char (&digest)[kDigestTextCapacity]) {
    unique_hfile file;
    if (!OpenForDigest(path, file)) {
        LogError(GetLastError(), "  runtime file: cannot read %s", path);
        return false;
    }
    Sha256 sum;
    char block[kDigestBlock];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), block, sizeof(block), &got, nullptr)) {
            LogError(GetLastError(), "  runtime file: cannot read %s", path);
            return false;
        }
        if (got == 0) {
            break;
        }
        sum.Add(block, got);
    }
    sum.Finish(digest);
    return true;
}

bool RecordHostConfigCopy(const char* cadFolder, const char* digest) {
    char name[kPathCapacity];
    unique_hkey key;
    VersionList list;
    bool refused = false;
    if (!FolderValueName(cadFolder, name) ||
        !OpenRecordKey(kHostConfigRecordKey, KEY_SET_VALUE, true, key, refused) ||
        !ReadVersions(key.get(), name, list)) {
        if (refused) {
            return false;  // reported by the rule
        }
        StepFailed(GetLastError(), "  record: cannot note in HKLM\\%s what is written into %s",
                   kHostConfigRecordKey, cadFolder);
        return false;
    }
    if (list.Holds(digest)) {
        return true;
    }
    list.Add(digest);
    if (!WriteVersions(key.get(), name, list)) {
        StepFailed(GetLastError(), "  record: cannot note in HKLM\\%s what is written into %s",
                   kHostConfigRecordKey, cadFolder);
        return false;
    }
    LogLine("  record: %s\\%s written there: %s", cadFolder, kHostConfigName, digest);
    return true;
}

bool HostConfigCopyRecorded(const char* cadFolder, const char* digest) {
    char name[kPathCapacity];
    unique_hkey key;
    VersionList list;
    return FolderValueName(cadFolder, name) &&
           OpenRecordKey(kHostConfigRecordKey, KEY_QUERY_VALUE, key) &&
           ReadVersions(key.get(), name, list) && list.Holds(digest);
}

void ForgetHostConfigCopies(const char* cadFolder) {
    char name[kPathCapacity];
    if (FolderValueName(cadFolder, name)) {
        ForgetValue(kHostConfigRecordKey, name);
    }
}

bool RecordKeyMade(const char* keyName) {
    unique_hkey key;
    const DWORD made = 1;
    LONG set = ERROR_SUCCESS;
    bool refused = false;
    if (!OpenRecordKey(kMadeKeysRecordKey, KEY_SET_VALUE, true, key, refused) ||
        (set = RegSetValueExA(key.get(), keyName, 0, REG_DWORD,
                              reinterpret_cast<const BYTE*>(&made), sizeof(made))) !=
            ERROR_SUCCESS) {
        if (refused) {
            return false;  // reported by the rule
        }
        StepFailed(set != ERROR_SUCCESS ? static_cast<DWORD>(set) : GetLastError(),
                   "  record: cannot note in HKLM\\%s that %s was made", kMadeKeysRecordKey,
                   keyName);
        return false;
    }
    LogLine("  record: HKLM\\%s made", keyName);
    return true;
}

bool KeyMadeRecorded(const char* keyName) {
    unique_hkey key;
    return OpenRecordKey(kMadeKeysRecordKey, KEY_QUERY_VALUE, key) &&
           RegQueryValueExA(key.get(), keyName, nullptr, nullptr, nullptr, nullptr) ==
               ERROR_SUCCESS;
}

void ForgetKeyMade(const char* keyName) {
    ForgetValue(kMadeKeysRecordKey, keyName);
}

namespace {

HostConfigCopy ClassifyCopy(const char* cadFolder, const char* destPath, const char* srcPath) {
    const DWORD attributes = GetFileAttributesA(destPath);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (IsAbsence(GetLastError())) {
            return HostConfigCopy::Missing;
        }
        LogError(GetLastError(), "  runtime file: cannot look at %s", destPath);
        return HostConfigCopy::Unreadable;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        GetFileAttributesA(srcPath) == INVALID_FILE_ATTRIBUTES) {
        return HostConfigCopy::HostsOwn;  // a folder, or nothing of the suite's to be
    }
    char there[kDigestTextCapacity];
    char ours[kDigestTextCapacity];
    if (!DigestOfFile(destPath, there) || !DigestOfFile(srcPath, ours)) {
        return HostConfigCopy::Unreadable;
    }
    if (strcmp(there, ours) == 0) {
        return HostConfigCopy::Current;
    }
    return HostConfigCopyRecorded(cadFolder, there) ? HostConfigCopy::SuitesEarlier
                                                    : HostConfigCopy::HostsOwn;
}

bool ConfigPaths(const char* cadFolder, const char* srcFolder, char (&srcPath)[kPathCapacity],
                 char (&destPath)[kPathCapacity]) {
    if (FileInFolder(srcFolder, kHostConfigName, srcPath) &&
        FileInFolder(cadFolder, kHostConfigName, destPath)) {
        return true;
    }
    SayPathsDoNotFit(kHostConfigName, srcFolder, cadFolder);
    return false;
}

// Notes the suite's file as written into `cadFolder` before it is copied:
// a copy the record does not know would be the host's for ever after.
bool RecordBeforeCopy(const char* cadFolder, const char* srcPath) {
    char digest[kDigestTextCapacity];
    return DigestOfFile(srcPath, digest) && RecordHostConfigCopy(cadFolder, digest);
}

}  // namespace

HostConfigCopy HostConfigCopyIn(const char* cadFolder, const char* srcFolder) {
    char srcPath[kPathCapacity];
    char destPath[kPathCapacity];
    if (!ConfigPaths(cadFolder, srcFolder, srcPath, destPath)) {
        return HostConfigCopy::Unreadable;
    }
    return ClassifyCopy(cadFolder, destPath, srcPath);
}

bool SyncHostConfigFile(const char* cadFolder, const char* srcFolder, EarlierHostConfig earlier) {
    char srcPath[kPathCapacity];
    char destPath[kPathCapacity];
    if (!ConfigPaths(cadFolder, srcFolder, srcPath, destPath)) {
        return false;
    }
    if (earlier == EarlierHostConfig::Keep) {
        // The launcher's rule: a copy is made only where there is none.
        if (FileCopyNeed(cadFolder, srcFolder, kHostConfigName, false) != CopyNeed::Copy ||
            (FolderLockTakenNow() &&
             FileCopyNeed(cadFolder, srcFolder, kHostConfigName, false) != CopyNeed::Copy)) {
            return true;
        }
        if (!ProcessIsPrivileged()) {
            LogLine("  record: %s is not noted as the suite's (no administrator rights)", destPath);
        } else if (!RecordBeforeCopy(cadFolder, srcPath)) {
            return false;
        }
        return SyncFile(cadFolder, srcFolder, kHostConfigName, false);
    }
    HostConfigCopy copy = ClassifyCopy(cadFolder, destPath, srcPath);
    if ((copy == HostConfigCopy::Missing || copy == HostConfigCopy::SuitesEarlier) &&
        FolderLockTakenNow()) {
        // Looked at again once the folder is this run's alone.
        copy = ClassifyCopy(cadFolder, destPath, srcPath);
    }
    switch (copy) {
        case HostConfigCopy::Current:
            return true;
        case HostConfigCopy::HostsOwn:
            LogLine("  runtime file: kept %s: ZWCAD's own, not a copy the suite wrote", destPath);
            return true;
        case HostConfigCopy::Unreadable:
            return false;
        case HostConfigCopy::Missing:
            if (GetFileAttributesA(srcPath) == INVALID_FILE_ATTRIBUTES) {
                return true;  // nothing of the suite's to copy
            }
            break;
        case HostConfigCopy::SuitesEarlier:
            LogLine("  runtime file: %s is the suite's earlier version: replaced", destPath);
            break;
    }
    return RecordBeforeCopy(cadFolder, srcPath) &&
           SyncFile(cadFolder, srcFolder, kHostConfigName, true, nullptr, Freshness::SameBytes);
}

CopyRemoval RemoveHostConfigCopy(const char* cadFolder, const char* srcFolder) {
    char srcPath[kPathCapacity];
    char destPath[kPathCapacity];
    if (!ConfigPaths(cadFolder, srcFolder, srcPath, destPath)) {
        return CopyRemoval::Failed;
    }
    // Whatever becomes of the file itself, what interrupted copies left
    // beside it is ours and goes.
    RemoveStalePartials(destPath);
    const DWORD attributes = GetFileAttributesA(destPath);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (!IsAbsence(GetLastError())) {
            LogError(GetLastError(), "  runtime file: cannot look at %s", destPath);
            return CopyRemoval::Failed;
        }
        ForgetHostConfigCopies(cadFolder);
        return CopyRemoval::NotThere;
    }
    char there[kDigestTextCapacity];
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        there[0] = '\0';
    } else if (!DigestOfFile(destPath, there)) {
        return CopyRemoval::Failed;
    }
    if (there[0] == '\0' || !HostConfigCopyRecorded(cadFolder, there)) {
        LogLine("  runtime file: kept %s: ZWCAD's own, not a copy the suite wrote", destPath);
        ForgetHostConfigCopies(cadFolder);
        return CopyRemoval::KeptDiffers;
    }
    if (!DeleteFileA(destPath)) {
        FileStepFailed(GetLastError(), destPath, "  runtime file: cannot delete %s", destPath);
        return CopyRemoval::Failed;
    }
    LogLine("  runtime file: deleted %s", destPath);
    ForgetHostConfigCopies(cadFolder);
    return CopyRemoval::Removed;
}
