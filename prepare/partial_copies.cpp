#include "prepare/partial_copies.h"

#include <fcntl.h>
#include <io.h>
#include <cstdint>
#include <cstring>

#include "common/paths.h"
#include "common/text.h"

namespace {

constexpr PartialNameSet kEveryPartialName = (1u << kPartialNames) - 1;

PartialNameSet NameBit(int index) {
    return 1u << index;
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

const char* FileNamePart(const char* path) {
    const char* backslash = strrchr(path, '\\');
    return backslash != nullptr ? backslash + 1 : path;
}

// The index of `name` among the names of the copies of the file `destName`
// (a name without its folder), letter case aside as the file system takes
// it; -1 for any other name.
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

// Notes `name`, an entry of a listing, in `found` when it is one of the
// names of the copies of the file `destName`.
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

// One listing of the destination's own names ("<dest>~*") rather than a
// look at each of them: a name that is not there costs the file system a
// search of its own.
bool ListOwnPartials(const char* destPath, PartialsFound& found) {
    const char* destName = FileNamePart(destPath);
    char pattern[kPartialPathCapacity];
    return PartialCopyName(destPath, 0, pattern, sizeof(pattern)) &&
           AppendText(pattern, sizeof(pattern), "*") &&
           ListFolder(pattern, [&](const char* name, DWORD attributes) {
               NoteEntry(destName, name, attributes, found);
           });
}

// Deletes the files among `found`; a live copy's deletion fails and it stays.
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

// For a folder that cannot be listed: every name counts as seen.
PartialNameSet RemoveByName(const char* destPath) {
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

}  // namespace

bool FolderPartials::Find(const char* fileName, PartialsFound& found) {
    if (!looked_) {
        looked_ = true;
        listed_ = List();
    }
    for (size_t file = 0; listed_ && file < kPreparedFileCapacity; ++file) {
        if (!kSuiteFiles[file].hostConfig && EqualsIgnoringCase(kSuiteFiles[file].name, fileName)) {
            found = found_[file];
            return true;
        }
    }
    return false;
}

bool FolderPartials::List() {
    char pattern[kPathCapacity];
    return FileInFolder(folder_, "*~*", pattern) &&
           ListFolder(pattern, [&](const char* name, DWORD attributes) {
               for (size_t file = 0; file < kPreparedFileCapacity; ++file) {
                   if (!kSuiteFiles[file].hostConfig) {
                       NoteEntry(kSuiteFiles[file].name, name, attributes, found_[file]);
                   }
               }
           });
}

PartialNameSet RemoveStalePartials(const char* destPath, FolderPartials* folder) {
    PartialsFound found;
    if ((folder != nullptr && folder->Find(FileNamePart(destPath), found)) ||
        ListOwnPartials(destPath, found)) {
        return RemoveFound(destPath, found);
    }
    return RemoveByName(destPath);
}

PartialCopy OpenPartialCopy(const char* destPath, char* partialPath, size_t capacity,
                            unique_file& partial, FolderPartials* folder) {
    const PartialNameSet seen = RemoveStalePartials(destPath, folder);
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
