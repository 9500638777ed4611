#include "framework/common_controls.h"

#include <windows.h>

#include <commctrl.h>

#include "common/system_libraries.h"

namespace {

using InitCommonControlsExFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);

// The library is never freed: the window classes it registers serve every
// dialog until the process ends.
bool LoadOnce() {
    // Loaded by name while the manifest's activation context (the process's
    // default one, from the program's own manifest) is in force: that maps
    // the name to the side-by-side version 6, as a static import would;
    // without it only the system folder's copy would do.
    HMODULE library = LoadSystemLibrary(L"comctl32.dll");
    if (library == nullptr) {
        return false;
    }
    auto initialise = reinterpret_cast<InitCommonControlsExFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "InitCommonControlsEx")));
    if (initialise != nullptr) {
        INITCOMMONCONTROLSEX controls = {};
        controls.dwSize = sizeof(controls);
        controls.dwICC = ICC_WIN95_CLASSES;
        // Its answer is not examined: the dialogs open regardless.
        (void)initialise(&controls);
    }
    return true;
}

}  // namespace

bool LoadCommonControls() {
    static const bool loaded = LoadOnce();
    return loaded;
}
