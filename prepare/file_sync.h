#pragma once
// Keeps the add-on's runtime files in the CAD's installation folder: each is
// copied from the add-on's own folder when it is missing there or, where
// asked, stale, and removed again only when it is the suite's own copy.

#include <cstdio>

#include "common/paths.h"

class FolderPartials;

// The folder of the add-on's own copies, `runtimeFolder` (kRuntimeFolder or
// kOlderRuntimeFolder) joined to the program's folder by RuntimeSourceFolder.
[[nodiscard]] bool SuiteSourceFolder(const char* runtimeFolder, char (&out)[kPathCapacity]);

// Copies what is left of `from` into `to`, a block at a time, and flushes
// `to`. False on a read or write error (a full disk among them), and on a
// short read that is not the end, so a failing source can never keep the
// copy going.
[[nodiscard]] bool CopyStreamData(FILE* from, FILE* to);

// When a copy in the CAD folder is current.
enum class Freshness {
    // The launcher's start: at least as new as the suite's file and of the
    // same size, from the files' status alone.
    AtLeastAsNew,
    // The deployment tool: the suite's file's bytes. An update's files keep
    // their build time, which may be earlier than the copies the last
    // version made, and an assembly's new version often has the old size.
    SameBytes,
};

// A file's paths in the suite and in the CAD folder, one of which does not
// fit: the step fails, in the same words wherever it is met.
void SayPathsDoNotFit(const char* fileName, const char* srcFolder, const char* destFolder);

// What SyncFile would do with the file now, writing nothing: nothing (up to
// date, a stale copy that is to be kept, or no source), a copy, or a path
// too long. SyncFile decides by it, so that a check and a preparation by
// the same rule can never disagree.
enum class CopyNeed { None, Copy, PathTooLong };
[[nodiscard]] CopyNeed FileCopyNeed(const char* destFolder, const char* srcFolder,
                                    const char* fileName, bool replaceStale,
                                    Freshness freshness = Freshness::AtLeastAsNew);

// Brings <destFolder>\<fileName> in line with <srcFolder>\<fileName>: up to
// date as `freshness` says; a stale one is replaced only with
// `replaceStale`; a missing source means nothing to copy.
//
// The copy is written beside the destination (OpenPartialCopy) and then put
// in its place, so a copy that fails part-way leaves the old destination as
// it was; a folder that takes no new files has a writable destination
// rewritten in place instead. `partials`, where given, is the listing of the
// folder's interrupted copies that several files share.
[[nodiscard]] bool SyncFile(const char* destFolder, const char* srcFolder, const char* fileName,
                            bool replaceStale, FolderPartials* partials = nullptr,
                            Freshness freshness = Freshness::AtLeastAsNew);

// Synchronises the add-on's assemblies and "acad.exe.config" from
// `runtimeFolder` into `cadLocation`, replacing stale copies, from one
// listing of the CAD folder's interrupted copies. Every file is tried.
[[nodiscard]] bool SyncRuntimeFiles(const char* cadLocation, const char* runtimeFolder,
                                    Freshness freshness = Freshness::AtLeastAsNew);

// Puts "zwcad.exe.config" from "..\dotnet" into `cadLocation` when the CAD
// folder has none; an existing one may be the host's own and is never
// replaced. A privileged process records what it writes (config_record.h).
[[nodiscard]] bool SyncHostConfig(const char* cadLocation);

// What became of a copy of the add-on's file in a CAD folder on removal.
enum class CopyRemoval {
    Removed,      // it was byte for byte the suite's copy, and is gone
    NotThere,     // there was none
    KeptDiffers,  // it is not the suite's copy (other bytes, a folder, no copy to compare): kept
    Failed,       // it could not be read, compared or deleted
};

// The two files hold the same bytes (Same), or not (Different), or one
// could not be read (Failed, logged). Read a block at a time.
enum class FileComparison { Same, Different, Failed };
[[nodiscard]] FileComparison CompareFileBytes(const char* onePath, const char* otherPath);

// Deletes <destFolder>\<fileName> only when its bytes are those of
// <srcFolder>\<fileName>; what interrupted copies left beside it goes in any
// case (RemoveStalePartials).
[[nodiscard]] CopyRemoval RemoveSuiteCopy(const char* destFolder, const char* srcFolder,
                                          const char* fileName);
