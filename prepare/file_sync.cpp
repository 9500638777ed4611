#include "prepare/file_sync.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <cstdint>
#include <cstring>

#include "common/log.h"
#include "common/paths.h"
#include "common/scoped.h"
#include "common/suite_files.h"
#include "common/text.h"
#include "prepare/config_record.h"
#include "prepare/folder_lock.h"
#include "prepare/partial_copies.h"
#include "prepare/step_failures.h"
#include "prepare/suite_trust.h"

namespace {

// Large enough that the C runtime reads and writes straight from it rather
// than through its own small stream buffers.
constexpr size_t kCopyBlock = 64 * 1024;

bool Exists(const char* path) {
    return _access(path, 0) == 0;
}

// A step of a copy that failed, noted and logged (FileStepFailed). Called
// straight after the failing call, before anything else can change its error.
void LogFileFailure(const char* what, const char* path) {
    FileStepFailed(GetLastError(), path, "  runtime file: %s %s", what, path);
}

// Up to date: of the same size and, as `freshness` says, at least as new as
// the source or of its bytes. False when either status cannot be read; the
// file is then treated as missing. `destThere` tells whether the
// destination's status could be read, `statusKnown` whether both could.
bool IsUpToDate(const char* destPath, const char* srcPath, Freshness freshness, bool& destThere,
                bool& statusKnown) {
    struct _stat64i32 dest;
    struct _stat64i32 src;
    destThere = _stat64i32(destPath, &dest) == 0;
    statusKnown = destThere && _stat64i32(srcPath, &src) == 0;
    if (!statusKnown) {
        return false;
    }
    if (dest.st_size != src.st_size) {
        return false;
    }
    if (freshness == Freshness::SameBytes) {
        // One that cannot be read is replaced, or the copy says why not.
        return CompareFileBytes(destPath, srcPath) == FileComparison::Same;
    }
    int64_t destTime = dest.st_mtime;
    int64_t srcTime = src.st_mtime;
    return destTime >= srcTime;
}

// A destination that is there must be writable now, as it is, before any
// copy is made: one in use or with a folder in its place is left alone.
// `destThere`: its status was read just before, when deciding on the copy.
bool DestinationWritable(const char* destPath, bool destThere) {
    if (!destThere) {
        return true;
    }
    unique_file probe;
    if (fopen_s(probe.put(), destPath, "r+b") != 0) {
        // In use by another program shows here as a sharing violation.
        LogFileFailure("cannot write", destPath);
        return false;
    }
    return true;
}

// Opens a suite's file to be copied so that nobody can write, rename or
// delete it meanwhile. A privileged process does not follow a link there
// and takes only a plain file with one name.
bool OpenSource(const char* srcPath, unique_file& source) {
    const bool privileged = ProcessIsPrivileged();
    HANDLE file = CreateFileA(srcPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              privileged ? FILE_FLAG_OPEN_REPARSE_POINT : 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        LogFileFailure("cannot read", srcPath);
        return false;
    }
    if (!SourceMayBeCopied(file)) {
        CloseHandle(file);
        SourceRefused("  runtime file: not copied: %s is a link or has more than one name",
                      srcPath);
        return false;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (descriptor == -1) {
        CloseHandle(file);
        LogFileFailure("cannot read", srcPath);
        return false;
    }
    FILE* opened = _fdopen(descriptor, "rb");
    if (opened == nullptr) {
        _close(descriptor);
        LogFileFailure("cannot read", srcPath);
        return false;
    }
    source.reset(opened);
    return true;
}

HANDLE HandleOf(FILE* stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

// A source dated ahead of its copy (a wrong clock, an archive made
// elsewhere) would leave the copy older than the source, and so stale, at
// every start until that date: the copy then takes the source's time, and
// the next start finds it up to date. Otherwise it keeps the time of the
// copy. Set on the copy's own handle after its last write, so no write of
// ours can move the time again before it is closed. A time that cannot be
// set costs only a copy at the next start.
void TakeSourceTimeWhenLater(FILE* source, FILE* copy, const char* copyPath) {
    FILETIME sourceTime;
    FILETIME copyTime;
    HANDLE copyHandle = HandleOf(copy);
    if (!GetFileTime(HandleOf(source), nullptr, nullptr, &sourceTime) ||
        !GetFileTime(copyHandle, nullptr, nullptr, &copyTime)) {
        LogFileFailure("cannot read the modification times for", copyPath);
        return;
    }
    if (CompareFileTime(&sourceTime, &copyTime) > 0 &&
        !SetFileTime(copyHandle, nullptr, nullptr, &sourceTime)) {
        LogFileFailure("cannot give the source's later time to", copyPath);
    }
}

// Copies `source` into `copy`, opened at its start, and closes it: false
// when any byte failed to arrive, with the error of the failing call left.
bool FillCopy(FILE* source, unique_file& copy, const char* copyPath) {
    bool copied = CopyStreamData(source, copy.get());
    if (copied) {
        TakeSourceTimeWhenLater(source, copy.get(), copyPath);
    }
    // Closing flushes the last block: a full disk may only show here.
    bool closed = fclose(copy.release()) == 0;
    return copied && closed;
}

// The folder lets this user rewrite its files but not add any (rights given
// on the files only): the file is rewritten where it stands, emptied and
// written byte for byte. A copy that fails part-way then leaves the file
// cut short, of another size than the source's, so the next start copies it
// again.
bool RewriteInPlace(FILE* source, const char* destPath) {
    // Opened as a "wb" stream opens it (emptied, shared as it shares), and
    // with the right to read its times as well.
    HANDLE file = CreateFileA(destPath, GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    unique_file dest;
    if (file == INVALID_HANDLE_VALUE || !AdoptAsStream(file, dest)) {
        LogFileFailure("cannot rewrite in place", destPath);
        return false;
    }
    if (!FillCopy(source, dest, destPath)) {
        LogFileFailure("rewrite in place failed part-way, left cut short:", destPath);
        return false;
    }
    LogLine("  runtime file: rewrote %s in place (its folder takes no new files)", destPath);
    return true;
}

bool CopyReplacing(const char* srcPath, const char* destPath, bool destThere,
                   FolderPartials* folder) {
    if (!PrivilegedWriteMayGo()) {
        return false;
    }
    unique_file source;
    if (!OpenSource(srcPath, source)) {
        return false;
    }
    if (!DestinationWritable(destPath, destThere)) {
        return false;
    }
    char partialPath[kPartialPathCapacity];
    unique_file partial;
    // Names found taken leave no error behind; only a failing call does.
    SetLastError(ERROR_SUCCESS);
    switch (OpenPartialCopy(destPath, partialPath, sizeof(partialPath), partial, folder)) {
        case PartialCopy::Opened:
            break;
        case PartialCopy::FolderRefusesNewFiles:
            return RewriteInPlace(source.get(), destPath);
        case PartialCopy::NoNameFree:
            LogFileFailure("no name free for the copy in progress (~, ~1 to ~9) beside", destPath);
            return false;
    }
    if (!FillCopy(source.get(), partial, partialPath)) {
        LogFileFailure("copy failed part-way into", partialPath);
        DeleteFileA(partialPath);
        return false;
    }
    if (!MoveFileExA(partialPath, destPath, MOVEFILE_REPLACE_EXISTING)) {
        LogFileFailure("cannot put the finished copy in place of", destPath);
        DeleteFileA(partialPath);
        return false;
    }
    LogLine("  runtime file: copied %s to %s", srcPath, destPath);
    return true;
}

// What SyncFile would do with <destFolder>\<fileName>, with both paths
// built into `srcPath` and `destPath`. Decided as `freshness` says;
// `destThere` tells whether the destination's status could be read.
CopyNeed DecideCopy(const char* destFolder, const char* srcFolder, const char* fileName,
                    bool replaceStale, Freshness freshness, char (&srcPath)[kPathCapacity],
                    char (&destPath)[kPathCapacity], bool& destThere) {
    destThere = false;
    if (!FileInFolder(srcFolder, fileName, srcPath) ||
        !FileInFolder(destFolder, fileName, destPath)) {
        return CopyNeed::PathTooLong;
    }
    bool statusKnown = false;
    if (IsUpToDate(destPath, srcPath, freshness, destThere, statusKnown)) {
        return CopyNeed::None;
    }
    if (statusKnown && !replaceStale) {
        return CopyNeed::None;  // stale, but the caller keeps stale copies
    }
    if (!Exists(srcPath)) {
        return CopyNeed::None;  // nothing of the add-on's to copy
    }
    return CopyNeed::Copy;
}

}  // namespace

bool CopyStreamData(FILE* from, FILE* to) {
    char block[kCopyBlock];
    for (;;) {
        size_t got = fread(block, 1, sizeof(block), from);
        if (got > 0 && fwrite(block, 1, got, to) != got) {
            return false;
        }
        if (got < sizeof(block)) {
            // A short read is the end of the source only when the stream says
            // so; anything else is a read error and ends the copy as failed.
            // The flush makes a full disk show now rather than at closing.
            return feof(from) != 0 && ferror(from) == 0 && fflush(to) == 0;
        }
    }
}

void SayPathsDoNotFit(const char* fileName, const char* srcFolder, const char* destFolder) {
    StepFailed(ERROR_SUCCESS, "  runtime file: %s in %s or %s does not fit %u characters", fileName,
               srcFolder, destFolder, static_cast<unsigned>(kPathCapacity - 1));
}

CopyNeed FileCopyNeed(const char* destFolder, const char* srcFolder, const char* fileName,
                      bool replaceStale, Freshness freshness) {
    char srcPath[kPathCapacity];
    char destPath[kPathCapacity];
    bool destThere = false;
    return DecideCopy(destFolder, srcFolder, fileName, replaceStale, freshness, srcPath, destPath,
                      destThere);
}

bool SyncFile(const char* destFolder, const char* srcFolder, const char* fileName,
              bool replaceStale, FolderPartials* folder, Freshness freshness) {
    char srcPath[kPathCapacity];
    char destPath[kPathCapacity];
    bool destThere = false;
    CopyNeed need = DecideCopy(destFolder, srcFolder, fileName, replaceStale, freshness, srcPath,
                               destPath, destThere);
    if (need == CopyNeed::Copy && FolderLockTakenNow()) {
        // Another launcher may have put the file in place while it held the folder.
        need = DecideCopy(destFolder, srcFolder, fileName, replaceStale, freshness, srcPath,
                          destPath, destThere);
    }
    switch (need) {
        case CopyNeed::None:
            return true;
        case CopyNeed::PathTooLong:
            SayPathsDoNotFit(fileName, srcFolder, destFolder);
            return false;
        case CopyNeed::Copy:
            break;
    }
    return CopyReplacing(srcPath, destPath, destThere, folder);
}

bool SuiteSourceFolder(const char* runtimeFolder, char (&out)[kPathCapacity]) {
    char launcherFolder[kPathCapacity];
    return GetModuleDir(launcherFolder) && RuntimeSourceFolder(launcherFolder, runtimeFolder, out);
}

namespace {

// The suite's runtime folder `runtimeFolder`; false, and the step failed,
// when its path does not fit.
bool SourceFolderFits(const char* runtimeFolder, char (&out)[kPathCapacity]) {
    if (SuiteSourceFolder(runtimeFolder, out)) {
        return true;
    }
    StepFailed(ERROR_SUCCESS,
               "  runtime files: the launcher's folder joined with %s does not fit %u characters",
               runtimeFolder, static_cast<unsigned>(kPathCapacity - 1));
    return false;
}

}  // namespace

bool SyncRuntimeFiles(const char* cadLocation, const char* runtimeFolder, Freshness freshness) {
    char srcFolder[kPathCapacity];
    if (!SourceFolderFits(runtimeFolder, srcFolder)) {
        return false;
    }
    bool all = true;
    FolderPartials partials(cadLocation);
    PreparedFile files[kPreparedFileCapacity];
    const size_t count = PreparedFiles(runtimeFolder, false, files);
    for (size_t i = 0; i < count; ++i) {
        // One failing file does not stop the others.
        if (!SyncFile(cadLocation, srcFolder, files[i].name, files[i].replaceStale, &partials,
                      freshness)) {
            all = false;
        }
    }
    return all;
}

bool SyncHostConfig(const char* cadLocation) {
    char srcFolder[kPathCapacity];
    if (!SourceFolderFits(kRuntimeFolder, srcFolder)) {
        return false;
    }
    return SyncHostConfigFile(cadLocation, srcFolder, EarlierHostConfig::Keep);
}

namespace {

// Room for comparing two files a block of each at a time.
constexpr DWORD kCompareBlock = 32 * 1024;

// Opens `path` for reading, letting others read, write and delete it
// meanwhile: a comparison takes nothing from anybody.
bool OpenForComparing(const char* path, unique_hfile& file) {
    file.reset(CreateFileA(path, GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(file);
}

// Reads up to `room` bytes, as many as the file still has; false on an
// error.
bool ReadBlock(HANDLE file, char* block, DWORD room, DWORD& got) {
    got = 0;
    while (got < room) {
        DWORD read = 0;
        if (!ReadFile(file, block + got, room - got, &read, nullptr)) {
            return false;
        }
        if (read == 0) {
            break;
        }
        got += read;
    }
    return true;
}

enum class Comparison { Same, Different, Failed };

// The two files hold the same bytes, read a block at a time: memory stays
// bounded whatever their size.
Comparison CompareFiles(const char* onePath, const char* otherPath) {
    unique_hfile one;
    unique_hfile other;
    if (!OpenForComparing(onePath, one)) {
        LogFileFailure("cannot read", onePath);
        return Comparison::Failed;
    }
    if (!OpenForComparing(otherPath, other)) {
        LogFileFailure("cannot read", otherPath);
        return Comparison::Failed;
    }
    LARGE_INTEGER oneSize;
    LARGE_INTEGER otherSize;
    if (!GetFileSizeEx(one.get(), &oneSize) || !GetFileSizeEx(other.get(), &otherSize)) {
        LogFileFailure("cannot read the size of", onePath);
        return Comparison::Failed;
    }
    if (oneSize.QuadPart != otherSize.QuadPart) {
        return Comparison::Different;
    }
    char oneBlock[kCompareBlock];
    char otherBlock[kCompareBlock];
    for (;;) {
        DWORD oneGot = 0;
        DWORD otherGot = 0;
        if (!ReadBlock(one.get(), oneBlock, kCompareBlock, oneGot) ||
            !ReadBlock(other.get(), otherBlock, kCompareBlock, otherGot)) {
            LogFileFailure("cannot read", onePath);
            return Comparison::Failed;
        }
        if (oneGot != otherGot || memcmp(oneBlock, otherBlock, oneGot) != 0) {
            return Comparison::Different;
        }
        if (oneGot < kCompareBlock) {
            return Comparison::Same;
        }
    }
}

}  // namespace

FileComparison CompareFileBytes(const char* onePath, const char* otherPath) {
    switch (CompareFiles(onePath, otherPath)) {
        case Comparison::Same:
            return FileComparison::Same;
        case Comparison::Different:
            return FileComparison::Different;
        case Comparison::Failed:
            break;
    }
    return FileComparison::Failed;
}

CopyRemoval RemoveSuiteCopy(const char* destFolder, const char* srcFolder, const char* fileName) {
    char srcPath[kPathCapacity];
    char destPath[kPathCapacity];
    if (!FileInFolder(srcFolder, fileName, srcPath) ||
        !FileInFolder(destFolder, fileName, destPath)) {
        SayPathsDoNotFit(fileName, srcFolder, destFolder);
        return CopyRemoval::Failed;
    }
    // Whatever becomes of the file itself, what interrupted copies left
    // beside it is ours and goes.
    RemoveStalePartials(destPath);
    const DWORD attributes = GetFileAttributesA(destPath);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return CopyRemoval::NotThere;
        }
        LogFileFailure("cannot look at", destPath);
        return CopyRemoval::Failed;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !Exists(srcPath)) {
        // A folder is never ours; a file the suite has no copy of may be
        // anybody's.
        LogLine("  runtime file: kept %s: not the suite's copy", destPath);
        return CopyRemoval::KeptDiffers;
    }
    switch (CompareFiles(destPath, srcPath)) {
        case Comparison::Failed:
            return CopyRemoval::Failed;
        case Comparison::Different:
            LogLine("  runtime file: kept %s: it differs from %s", destPath, srcPath);
            return CopyRemoval::KeptDiffers;
        case Comparison::Same:
            break;
    }
    if (!DeleteFileA(destPath)) {
        LogFileFailure("cannot delete", destPath);
        return CopyRemoval::Failed;
    }
    LogLine("  runtime file: deleted %s", destPath);
    return CopyRemoval::Removed;
}
