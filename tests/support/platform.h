#pragma once
// What a test can count on only under Wine: the Unix side seen through the
// drive Z: (its devices, /proc, its tools). A test that needs it says so
// and is skipped, with that reason, on Windows. Header-only, for every test
// program.

#include <windows.h>

namespace testplatform {

// Wine's ntdll exports its version; Windows' has no such function.
inline bool RunningOnWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace testplatform
