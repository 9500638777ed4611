#pragma once
// Where the programs of the suite take the libraries they load by name:
// from the system's own folder only, never from the program's folder or
// the current one, where whoever may write there could put a library of
// the same name.

#include <windows.h>

// Restricts every later load by name, the process's own and the system
// libraries' on its behalf, to the system folder. Called first thing at
// start. Windows 7 without the update that brought the restriction still
// loses the current folder from the search; false then.
[[nodiscard]] bool RestrictLibrarySearch();

// `name` loaded from the system folder, or the version an activation
// context in force maps it to (the manifest's common controls); nullptr
// when it cannot be had.
[[nodiscard]] HMODULE LoadSystemLibrary(const wchar_t* name);
