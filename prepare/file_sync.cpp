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

// Up to date: at least as new as the source, and of the same size. False
// when either status cannot be read; the file is then treated as missing.
// `destThere` tells whether the destination's status could be read,
// `statusKnown` whether both could.
bool IsUpToDate(const char* destPath, const char* srcPath, bool& destThere, bool& statusKnown) {
    struct _stat64i32 dest;
    struct _stat64i32 src;
    destThere = _stat64i32(destPath, &dest) == 0;
    statusKnown = destThere && _stat64i32(srcPath, &src) == 0;
    if (!statusKnown) {
        return false;
    }
    int64_t destTime = dest.st_mtime;
    int64_t srcTime = src.st_mtime;
    return destTime >= srcTime && dest.st_size == src.st_size;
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

// Nothing of that name is there. A name whose state cannot be told (a
// file about to be deleted by someone else, for one) counts as taken.
bool NameIsFree(const char* path) {
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Hands a file opened for writing to a C stream that then owns it.
bool AdoptAsStream(HANDLE file, unique_file& stream) {
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (descriptor == -1) {
        CloseHandle(file);
        return false;
    }
    FILE* opened = _fdopen(descriptor, "wb");
    if (opened == nullptr) {
        _close(descriptor);
        return false;
    }
    stream.reset(opened);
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

// Copies `source` into the open partial file and closes it; the partial
// file is removed again when anything went wrong.
bool FillPartial(FILE* source, unique_file& partial, const char* partialPath) {
    bool copied = CopyStreamData(source, partial.get());
    if (copied) {
        TakeSourceTimeWhenLater(source, partial.get(), partialPath);
    }
    // Closing flushes the last block: a full disk may only show here.
    bool closed = fclose(partial.release()) == 0;
    if (!copied || !closed) {
        LogFileFailure("copy failed part-way into", partialPath);
        DeleteFileA(partialPath);
        return false;
    }
    return true;
}

// The folder lets this user rewrite its files but not add any (rights given
// on the files only): the file is rewritten where it stands, emptied and
// written byte for byte, as the copy was always made before copies went
// beside the destination. A copy that fails part-way then leaves the file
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
    bool copied = CopyStreamData(source, dest.get());
    if (copied) {
        TakeSourceTimeWhenLater(source, dest.get(), destPath);
    }
    bool closed = fclose(dest.release()) == 0;
    if (!copied || !closed) {
        LogFileFailure("rewrite in place failed part-way, left cut short:", destPath);
        return false;
    }
    LogLine("  runtime file: rewrote %s in place (its folder takes no new files)", destPath);
    return true;
}

// The names a copy in progress of one destination may take, one bit for
// each index of PartialCopyName.
using PartialNameSet = unsigned;
constexpr PartialNameSet kEveryPartialName = (1u << kPartialNames) - 1;

PartialNameSet NameBit(int index) {
    return 1u << index;
}

// The file's name at the end of `path`.
const char* FileNamePart(const char* path) {
    const char* backslash = strrchr(path, '\\');
    return backslash != nullptr ? backslash + 1 : path;
}

// The index of `name` among the names a copy in progress of the file
// `destName` (a name without its folder) may take, letter case aside as
// the file system takes it; -1 for any other name.
int PartialIndexOf(const char* destName, const char* name) {
    for (int index = 0; index < kPartialNames; ++index) {
        char candidate[kPartialPathCapacity];
        if (PartialCopyName(destName, index, candidate, sizeof(candidate)) &&
            EqualsIgnoringCase(candidate, name)) {
            return index;
        }
    }
    return -1;
}

// What a listing showed under the names a copy in progress of one
// destination may take.
struct PartialsFound {
    PartialNameSet files = 0;    // held by files: copies cut off, or live ones
    PartialNameSet folders = 0;  // held by folders, which are never ours
};

// Notes `name`, an entry of a listing, in `found` when it is one of the
// names a copy in progress of the file `destName` may take.
void NoteEntry(const char* destName, const char* name, DWORD attributes, PartialsFound& found) {
    const int index = PartialIndexOf(destName, name);
    if (index < 0) {
        return;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        found.folders |= NameBit(index);
    } else {
        found.files |= NameBit(index);
    }
}

// Hands each entry that `pattern` finds to `onEntry` (name, attributes).
// True when the folder was listed: finding nothing, or no such folder,
// lists it as empty.
template <typename OnEntry>
bool ListFolder(const char* pattern, OnEntry onEntry) {
    WIN32_FIND_DATAA found;
    unique_hfind search(FindFirstFileA(pattern, &found));
    if (!search) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    do {
        onEntry(found.cFileName, found.dwFileAttributes);
    } while (FindNextFileA(search.get(), &found));
    return true;
}

// Deletes the files among `found`: copies that were cut off. A live copy
// holds its file open without sharing, so its deletion fails and it stays;
// a folder is never ours. Returns every name found, whatever became of it.
PartialNameSet RemoveFound(const char* destPath, const PartialsFound& found) {
    for (int index = 0; index < kPartialNames; ++index) {
        char path[kPartialPathCapacity];
        if ((found.files & NameBit(index)) != 0 &&
            PartialCopyName(destPath, index, path, sizeof(path))) {
            DeleteFileA(path);
        }
    }
    return found.files | found.folders;
}

// RemoveStalePartials name by name, for a folder that cannot be listed.
// Every name counts as seen.
PartialNameSet ClearStalePartialsByName(const char* destPath) {
    for (int index = 0; index < kPartialNames; ++index) {
        char path[kPartialPathCapacity];
        if (!PartialCopyName(destPath, index, path, sizeof(path))) {
            break;
        }
        const DWORD attributes = GetFileAttributesA(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            DeleteFileA(path);
        }
    }
    return kEveryPartialName;
}

// RemoveStalePartials, from one listing of the destination's folder
// ("<dest>~*") rather than a look at each of the names: a name that is not
// there costs the file system a search of its own. The names the listing
// showed (what became of them aside) are returned; a name it did not show
// was free.
PartialNameSet ClearStalePartials(const char* destPath) {
    const char* destName = FileNamePart(destPath);
    char pattern[kPartialPathCapacity];
    PartialsFound found;
    if (!PartialCopyName(destPath, 0, pattern, sizeof(pattern)) ||
        !AppendText(pattern, sizeof(pattern), "*") ||
        !ListFolder(pattern, [&](const char* name, DWORD attributes) {
            NoteEntry(destName, name, attributes, found);
        })) {
        return ClearStalePartialsByName(destPath);
    }
    return RemoveFound(destPath, found);
}

constexpr size_t kRuntimeFileCount = sizeof(kRuntimeFileNames) / sizeof(kRuntimeFileNames[0]);

// What interrupted copies of the runtime files left in one CAD folder, from
// one listing of the folder for all of them, made when the first copy is
// about to be made: a listing costs about as much for the whole folder as
// for one file's names. A folder with nothing to copy is not listed.
class FolderPartials {
public:
    explicit FolderPartials(const char* folder) : folder_(folder) {}

    // What the listing found under the names of copies in progress of
    // `fileName`, one of the runtime files. False when the folder could not
    // be listed, or for another file: it then looks for its own.
    bool Find(const char* fileName, PartialsFound& found) {
        if (!looked_) {
            looked_ = true;
            listed_ = List();
        }
        for (size_t file = 0; listed_ && file < kRuntimeFileCount; ++file) {
            if (EqualsIgnoringCase(kRuntimeFileNames[file], fileName)) {
                found = found_[file];
                return true;
            }
        }
        return false;
    }

private:
    bool List() {
        char pattern[kPathCapacity];
        return FileInFolder(folder_, "*~*", pattern) &&
               ListFolder(pattern, [&](const char* name, DWORD attributes) {
                   for (size_t file = 0; file < kRuntimeFileCount; ++file) {
                       NoteEntry(kRuntimeFileNames[file], name, attributes, found_[file]);
                   }
               });
    }

    const char* folder_;
    bool looked_ = false;
    bool listed_ = false;
    PartialsFound found_[kRuntimeFileCount];
};

// RemoveStalePartials for `destPath`, from the folder's listing where one
// is at hand.
PartialNameSet ClearStalePartials(const char* destPath, FolderPartials* folder) {
    PartialsFound found;
    if (folder != nullptr && folder->Find(FileNamePart(destPath), found)) {
        return RemoveFound(destPath, found);
    }
    return ClearStalePartials(destPath);
}

// OpenPartialCopy, with the folder's listing where one is at hand.
PartialCopy OpenPartialCopyIn(const char* destPath, char* partialPath, size_t capacity,
                              unique_file& partial, FolderPartials* folder) {
    const PartialNameSet seen = ClearStalePartials(destPath, folder);
    for (int index = 0; index < kPartialNames; ++index) {
        if (!PartialCopyName(destPath, index, partialPath, capacity)) {
            return PartialCopy::NoNameFree;
        }
        // A name that the folder did not hold a moment ago is tried at once;
        // one that it held may be taken still.
        if ((seen & NameBit(index)) != 0 && !NameIsFree(partialPath)) {
            continue;  // a folder, a file in use, or another launcher's copy
        }
        // Created new, never opened: of two launchers that pick the same
        // name at once, one gets it and the other moves on to the next.
        // Its times are read as well as written once the copy is whole.
        HANDLE file = CreateFileA(partialPath, GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            // The name was free, so a refusal is the folder's: no new files.
            return error == ERROR_ACCESS_DENIED ? PartialCopy::FolderRefusesNewFiles
                                                : PartialCopy::NoNameFree;
        }
        if (!AdoptAsStream(file, partial)) {
            DeleteFileA(partialPath);
            return PartialCopy::NoNameFree;
        }
        return PartialCopy::Opened;
    }
    return PartialCopy::NoNameFree;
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
    switch (OpenPartialCopyIn(destPath, partialPath, sizeof(partialPath), partial, folder)) {
        case PartialCopy::Opened:
            break;
        case PartialCopy::FolderRefusesNewFiles:
            return RewriteInPlace(source.get(), destPath);
        case PartialCopy::NoNameFree:
            LogFileFailure("no name free for the copy in progress (~, ~1 to ~9) beside", destPath);
            return false;
    }
    if (!FillPartial(source.get(), partial, partialPath)) {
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
// built into `srcPath` and `destPath`. Decided from the files' status alone;
// `destThere` tells whether the destination's could be read.
CopyNeed DecideCopy(const char* destFolder, const char* srcFolder, const char* fileName,
                    bool replaceStale, char (&srcPath)[kPathCapacity],
                    char (&destPath)[kPathCapacity], bool& destThere) {
    destThere = false;
    if (!FileInFolder(srcFolder, fileName, srcPath) ||
        !FileInFolder(destFolder, fileName, destPath)) {
        return CopyNeed::PathTooLong;
    }
    bool statusKnown = false;
    if (IsUpToDate(destPath, srcPath, destThere, statusKnown)) {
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

PartialCopy OpenPartialCopy(const char* destPath, char* partialPath, size_t capacity,
                            unique_file& partial) {
    return OpenPartialCopyIn(destPath, partialPath, capacity, partial, nullptr);
}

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

CopyNeed FileCopyNeed(const char* destFolder, const char* srcFolder, const char* fileName,
                      bool replaceStale) {
    char srcPath[kPathCapacity];
    char destPath[kPathCapacity];
    bool destThere = false;
    return DecideCopy(destFolder, srcFolder, fileName, replaceStale, srcPath, destPath, destThere);
}

namespace {

// SyncFile, with the folder's listing of interrupted copies where one is at
// hand.
bool SyncFileIn(const char* destFolder, const char* srcFolder, const char* fileName,
                bool replaceStale, FolderPartials* folder) {
    char srcPath[kPathCapacity];
    char destPath[kPathCapacity];
    bool destThere = false;
    switch (
        DecideCopy(destFolder, srcFolder, fileName, replaceStale, srcPath, destPath, destThere)) {
        case CopyNeed::None:
            return true;
        case CopyNeed::PathTooLong:
            StepFailed(ERROR_SUCCESS, "  runtime file: %s in %s or %s does not fit %u characters",
                       fileName, srcFolder, destFolder, static_cast<unsigned>(kPathCapacity - 1));
            return false;
        case CopyNeed::Copy:
            break;
    }
    return CopyReplacing(srcPath, destPath, destThere, folder);
}

}  // namespace

bool SyncFile(const char* destFolder, const char* srcFolder, const char* fileName,
              bool replaceStale) {
    return SyncFileIn(destFolder, srcFolder, fileName, replaceStale, nullptr);
}

bool SuiteSourceFolder(const char* runtimeFolder, char (&out)[kPathCapacity]) {
    char launcherFolder[kPathCapacity];
    return GetModuleDir(launcherFolder) && RuntimeSourceFolder(launcherFolder, runtimeFolder, out);
}

bool SyncRuntimeFiles(const char* cadLocation, const char* runtimeFolder) {
    char srcFolder[kPathCapacity];
    if (!SuiteSourceFolder(runtimeFolder, srcFolder)) {
        StepFailed(
            ERROR_SUCCESS,
            "  runtime files: the launcher's folder joined with %s does not fit %u characters",
            runtimeFolder, static_cast<unsigned>(kPathCapacity - 1));
        return false;
    }
    bool all = true;
    FolderPartials partials(cadLocation);
    for (const char* fileName : kRuntimeFileNames) {
        // One failing file does not stop the others.
        if (!SyncFileIn(cadLocation, srcFolder, fileName, true, &partials)) {
            all = false;
        }
    }
    return all;
}

bool SyncHostConfig(const char* cadLocation) {
    char srcFolder[kPathCapacity];
    if (!SuiteSourceFolder(kRuntimeFolder, srcFolder)) {
        StepFailed(
            ERROR_SUCCESS,
            "  runtime files: the launcher's folder joined with %s does not fit %u characters",
            kRuntimeFolder, static_cast<unsigned>(kPathCapacity - 1));
        return false;
    }
    return SyncFile(cadLocation, srcFolder, kHostConfigName, false);
}

// What copies that were cut off (a launcher ended, the machine went down)
// left beside the destination. A live copy holds its file open without
// sharing, so it cannot be deleted from under it; folders are never ours.
// Only between closing its file and moving it into place could another
// launcher take a live copy for stale; launchers take turns on one folder
// (FolderLock), so that moment counts only for one that gave up waiting,
// and then the copy fails whole rather than arriving broken.
void RemoveStalePartials(const char* destPath) {
    (void)ClearStalePartials(destPath);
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

CopyRemoval RemoveSuiteCopy(const char* destFolder, const char* srcFolder, const char* fileName) {
    char srcPath[kPathCapacity];
    char destPath[kPathCapacity];
    if (!FileInFolder(srcFolder, fileName, srcPath) ||
        !FileInFolder(destFolder, fileName, destPath)) {
        StepFailed(ERROR_SUCCESS, "  runtime file: %s in %s or %s does not fit %u characters",
                   fileName, srcFolder, destFolder, static_cast<unsigned>(kPathCapacity - 1));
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
