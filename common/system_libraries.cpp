#include "common/system_libraries.h"

#include <windows.h>

namespace {

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

// Looked up rather than imported: Windows 7 without its update lacks it,
// and an import would keep the program from starting there at all.
SetDefaultDllDirectoriesFn FindRestriction() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
}

}  // namespace

bool RestrictLibrarySearch() {
    SetDefaultDllDirectoriesFn systemFolderOnly = FindRestriction();
    if (systemFolderOnly != nullptr && systemFolderOnly(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        return true;
    }
    // What the older system offers: the current folder leaves the search.
    (void)SetDllDirectoryW(L"");
    return false;
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
    HMODULE library = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library != nullptr || GetLastError() != ERROR_INVALID_PARAMETER) {
        return library;
    }
    // A system without the flag: the names loaded here are the system's
    // known libraries or the manifest's, both found before any folder.
    return LoadLibraryW(name);
}
