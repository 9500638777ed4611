#pragma once
// Loads a library into another running process of this build's bitness,
// on a thread of that process's own, as the process itself would load it:
// to see where that process looks for a library named without a folder.

#include <windows.h>

#include <string>

namespace e2e {

enum class LoadAnswer { Loaded, NotLoaded, NoAnswer };

// `library` (a bare name, or a full path) handed to LoadLibraryW inside
// `process`, which must allow creating threads and reading and writing
// its memory; then whether a module of that file name is in the process.
LoadAnswer LoadInside(HANDLE process, const std::wstring& library);

const char* ToText(LoadAnswer answer);

}  // namespace e2e
