#include "prepare/file_sync.h"

#include <windows.h>

#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <cstdint>

#include "common/paths.h"
#include "common/scoped.h"
#include "common/text.h"

namespace {

// Large enough that the C runtime reads and writes straight from it rather
// than through its own small stream buffers.
constexpr size_t kCopyBlock = 64 * 1024;

// The copy in progress is written under the destination's name with this
// added, in the destination's own folder, so the final replace stays on one
// volume. One character keeps it within the system's path limit whenever
// the destination's own path fits its buffer.
constexpr char kPartialSuffix[] = "~";

const char* const kRuntimeFiles[] = {
    "ejesOndrel7.dll",        "proyectoOndrel7.dll", "puntosOndrel7.dll",
    "superficiesOndrel7.dll", "WMSOndrel7.dll",      "acad.exe.config",
};

bool Exists(const char* path) {
    return _access(path, 0) == 0;
}

// Up to date: at least as new as the source, and of the same size. False
// when either status cannot be read; the file is then treated as missing.
bool IsUpToDate(const char* destPath, const char* srcPath, bool& statusKnown) {
    struct _stat64i32 dest;
    struct _stat64i32 src;
    statusKnown = _stat64i32(destPath, &dest) == 0 && _stat64i32(srcPath, &src) == 0;
    if (!statusKnown) {
        return false;
    }
    int64_t destTime = dest.st_mtime;
    int64_t srcTime = src.st_mtime;
    return destTime >= srcTime && dest.st_size == src.st_size;
}

// A destination that is there must be writable now, as it is, before any
// copy is made: one in use or with a folder in its place is left alone.
bool DestinationWritable(const char* destPath) {
    if (!Exists(destPath)) {
        return true;
    }
    unique_file probe;
    return fopen_s(probe.put(), destPath, "r+b") == 0;
}

// Copies `source` into `partialPath` and closes it; the partial file is
// removed again when anything went wrong.
bool WritePartial(FILE* source, const char* partialPath) {
    unique_file partial;
    if (fopen_s(partial.put(), partialPath, "wb") != 0) {
        return false;
    }
    bool copied = CopyStreamData(source, partial.get());
    // Closing flushes the last block: a full disk may only show here.
    bool closed = fclose(partial.release()) == 0;
    if (!copied || !closed) {
        DeleteFileA(partialPath);
        return false;
    }
    return true;
}

bool CopyReplacing(const char* srcPath, const char* destPath) {
    char partialPath[kPathCapacity + sizeof(kPartialSuffix)];
    if (!CopyText(partialPath, destPath) || !AppendText(partialPath, kPartialSuffix)) {
        return false;
    }
    unique_file source;
    if (fopen_s(source.put(), srcPath, "rb") != 0) {
        return false;
    }
    if (!DestinationWritable(destPath) || !WritePartial(source.get(), partialPath)) {
        return false;
    }
    if (!MoveFileExA(partialPath, destPath, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(partialPath);
        return false;
    }
    return true;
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

bool SyncFile(const char* destFolder, const char* srcFolder, const char* fileName,
              bool replaceStale) {
    char srcPath[kPathCapacity];
    char destPath[kPathCapacity];
    if (!CopyText(srcPath, srcFolder) || !PathJoin(srcPath, fileName) ||
        !CopyText(destPath, destFolder) || !PathJoin(destPath, fileName)) {
        return false;
    }
    bool statusKnown = false;
    if (IsUpToDate(destPath, srcPath, statusKnown)) {
        return true;
    }
    if (statusKnown && !replaceStale) {
        return true;  // stale, but the caller keeps stale copies
    }
    if (!Exists(srcPath)) {
        return true;  // nothing of the add-on's to copy
    }
    return CopyReplacing(srcPath, destPath);
}

bool SyncRuntimeFiles(const char* cadLocation, const char* runtimeFolder) {
    char srcFolder[kPathCapacity];
    if (!GetModuleDir(srcFolder) || !PathJoin(srcFolder, runtimeFolder)) {
        return false;
    }
    bool all = true;
    for (const char* fileName : kRuntimeFiles) {
        // One failing file does not stop the others.
        if (!SyncFile(cadLocation, srcFolder, fileName, true)) {
            all = false;
        }
    }
    return all;
}

bool SyncHostConfig(const char* cadLocation) {
    char srcFolder[kPathCapacity];
    if (!GetModuleDir(srcFolder) || !PathJoin(srcFolder, "..\\dotnet")) {
        return false;
    }
    return SyncFile(cadLocation, srcFolder, "zwcad.exe.config", false);
}
