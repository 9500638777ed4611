#pragma once
// Keeps the add-on's runtime files in the CAD's installation folder: each is
// copied from the add-on's own folder when it is missing there or, where
// asked, stale.

#include <cstddef>
#include <cstdio>

#include "common/paths.h"
#include "common/scoped.h"
#include "common/suite_files.h"

// The folder of the add-on's own copies, `runtimeFolder` (kRuntimeFolder or
// kOlderRuntimeFolder) as RuntimeSourceFolder joins it to the program's
// folder. False when it does not fit.
[[nodiscard]] bool SuiteSourceFolder(const char* runtimeFolder, char (&out)[kPathCapacity]);

// Copies what is left of `from` into `to`, a block at a time, and flushes
// `to`. True when the end of `from` was reached and every byte was handed to
// the system; false on a read or write error (a full disk among them), and
// on a read that ends short without reaching the end, so a failing source
// can never keep the copy going.
[[nodiscard]] bool CopyStreamData(FILE* from, FILE* to);

// What became of the search for a file to hold a copy in progress.
enum class PartialCopy {
    Opened,                 // a new, empty file of ours is open
    FolderRefusesNewFiles,  // the folder lets nobody of our rights add a file
    NoNameFree,             // every name is taken, or the folder cannot be written
};

// Removes "<dest>~" and "<dest>~1" to "<dest>~9" where they are files that
// nobody holds open: what copies that were cut off left behind. Folders of
// those names are never touched. The folder is listed once for them; one
// that cannot be listed has each name looked at in turn.
void RemoveStalePartials(const char* destPath);

// Opens a new, empty file beside `destPath` for a copy of it in progress:
// "<dest>~", or "<dest>~1" to "<dest>~9" when that name is taken. Files of
// these names that nobody holds open are removed first: copies that were
// cut off left them. A folder, or a file in use, keeps its name, which is
// skipped. The file is always created anew, never opened, so two launchers
// can never write into one. `partialPath` receives the name chosen; give it
// kPartialPathCapacity.
[[nodiscard]] PartialCopy OpenPartialCopy(const char* destPath, char* partialPath, size_t capacity,
                                          unique_file& partial);

// What SyncFile would do with the file now, decided from the files' status
// alone, writing nothing: no copy needed (up to date, a stale copy that is
// to be kept, or no source), a copy, or a path too long to be handled.
// SyncFile itself decides by this, so that a check by it and a start can
// never disagree.
enum class CopyNeed { None, Copy, PathTooLong };
[[nodiscard]] CopyNeed FileCopyNeed(const char* destFolder, const char* srcFolder,
                                    const char* fileName, bool replaceStale);

// Brings <destFolder>\<fileName> in line with <srcFolder>\<fileName>. The
// destination is up to date when it is at least as new as the source and of
// the same size; a stale one is replaced only with `replaceStale`; a missing
// one is always copied. A missing source means there is nothing to copy.
//
// The copy is written beside the destination (see OpenPartialCopy) and only
// then put in its place, so a copy that fails part-way leaves the old
// destination as it was. Where the folder takes no new files but the
// destination may be rewritten, it is rewritten in place instead. False
// when a copy was needed and could not be made whole: the source cannot be
// read, the destination cannot be written or replaced (in use, a folder in
// its place, no rights), no name is free for the copy in progress, or a
// path does not fit its 256-byte buffer.
[[nodiscard]] bool SyncFile(const char* destFolder, const char* srcFolder, const char* fileName,
                            bool replaceStale);

// Synchronises the add-on's assemblies and "acad.exe.config" from
// `runtimeFolder` (relative to the launcher's folder) into `cadLocation`,
// replacing stale copies. Every file is tried; true only if all succeeded.
// What interrupted copies left is found in one listing of the CAD folder
// for all the files, made when the first copy is about to be made.
[[nodiscard]] bool SyncRuntimeFiles(const char* cadLocation, const char* runtimeFolder);

// Puts "zwcad.exe.config" from "..\dotnet" into `cadLocation` when the CAD
// folder has none; an existing one is the host's own and is never replaced.
[[nodiscard]] bool SyncHostConfig(const char* cadLocation);

// What became of a copy of the add-on's file in a CAD folder on removal.
enum class CopyRemoval {
    Removed,      // it was byte for byte the suite's copy, and is gone
    NotThere,     // there was none
    KeptDiffers,  // it is not the suite's copy (other bytes, a folder, no copy to compare): kept
    Failed,       // it could not be read, compared or deleted
};

// Deletes <destFolder>\<fileName> only when its bytes are those of
// <srcFolder>\<fileName>, compared a block at a time; removes what
// interrupted copies left beside it in any case (RemoveStalePartials).
[[nodiscard]] CopyRemoval RemoveSuiteCopy(const char* destFolder, const char* srcFolder,
                                          const char* fileName);
