#pragma once
// A copy in progress is written beside its destination under a name of its
// own ("<dest>~", "<dest>~1" to "<dest>~9", PartialCopyName) and takes the
// destination's place only when whole; what a copy that was cut off (a
// launcher ended, the machine went down) left under those names goes before
// a new one begins.

#include <windows.h>

#include <cstddef>

#include "common/scoped.h"
#include "common/suite_files.h"

// The names a copy in progress of one destination may take, one bit for
// each index of PartialCopyName.
using PartialNameSet = unsigned;

// What a listing showed under the names of one destination's copies.
struct PartialsFound {
    PartialNameSet files = 0;    // held by files: copies cut off, or live ones
    PartialNameSet folders = 0;  // held by folders, which are never ours
};

// The names taken by copies of the runtime files in one CAD folder, from one
// listing of the folder made the first time it is asked: a listing costs
// about as much for the whole folder as for one file's names, and a folder
// with nothing to copy is never listed.
class FolderPartials {
public:
    explicit FolderPartials(const char* folder) : folder_(folder) {}

    // False when the folder could not be listed, or for a file that is not
    // a runtime file: it then looks for its own.
    [[nodiscard]] bool Find(const char* fileName, PartialsFound& found);

private:
    bool List();

    const char* folder_;
    bool looked_ = false;
    bool listed_ = false;
    PartialsFound found_[kPreparedFileCapacity];  // by kSuiteFiles' order
};

// Deletes the files under the names of `destPath`'s copies that nobody holds
// open; a live copy holds its file without sharing, and folders are never
// ours. Only between closing its file and moving it into place could another
// launcher take a live copy for stale; launchers take turns on one folder
// (FolderLock), so that moment counts only for one that gave up waiting, and
// then the copy fails whole rather than arriving broken. `folder`'s listing
// is used where it has the file; else the file's own names are listed, or
// looked at one by one when that fails. Returns the names found taken,
// whatever became of them (every name, when they were looked at one by one).
PartialNameSet RemoveStalePartials(const char* destPath, FolderPartials* folder = nullptr);

// What became of the search for a file to hold a copy in progress.
enum class PartialCopy {
    Opened,                 // a new, empty file of ours is open
    FolderRefusesNewFiles,  // the folder lets nobody of our rights add a file
    NoNameFree,             // every name is taken, or the folder cannot be written
};

// Opens a new, empty file under the first free name of `destPath`'s copies,
// after RemoveStalePartials; `partialPath` (kPartialPathCapacity) receives
// it. Always created anew, never opened, so two launchers never write into
// one file.
[[nodiscard]] PartialCopy OpenPartialCopy(const char* destPath, char* partialPath, size_t capacity,
                                          unique_file& partial, FolderPartials* folder = nullptr);

// Hands `file`, opened for writing, to a C stream that then owns it; the
// file is closed when that fails.
[[nodiscard]] bool AdoptAsStream(HANDLE file, unique_file& stream);
