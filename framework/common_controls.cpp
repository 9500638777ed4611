#include "framework/common_controls.h"

#include <windows.h>

#include <commctrl.h>

#include "common/scoped.h"
#include "common/system_libraries.h"

namespace {

using InitCommonControlsExFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);

// Makes the context of the program's own manifest of the common controls
// (the resource that names only their version 6) and activates it on this
// thread, the program's one thread, for the rest of the process: every
// window and message box made from here on, and the library loaded by name
// below, are under it. The context is never released and never deactivated:
// the windows' classes and the library's name resolve through it until the
// process ends. Kept out of the process's manifest, which the system reads
// at every start, so that a start that shows no window never looks the
// assembly up. False when it cannot be made or activated: the dialogs then
// open with whatever copy of the library the system gives.
bool ActivateControlsContext() {
    ACTCTXW request = {};
    request.cbSize = sizeof(request);
    request.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.hModule = GetModuleHandleW(nullptr);
    // The resource's conventional number, which the headers give as a
    // narrow resource name only.
    request.lpResourceName = MAKEINTRESOURCEW(
        LOWORD(reinterpret_cast<ULONG_PTR>(ISOLATIONAWARE_NOSTATICIMPORT_MANIFEST_RESOURCE_ID)));
    unique_actctx context(CreateActCtxW(&request));
    if (!context) {
        return false;
    }
    ULONG_PTR cookie = 0;
    if (!ActivateActCtx(context.get(), &cookie)) {
        return false;
    }
    // Held by the activation from here on, for good.
    (void)context.release();
    return true;
}

// The library is never freed: the window classes it registers serve every
// dialog until the process ends.
bool LoadOnce() {
    // Loaded by name while the context above is in force: that maps the
    // name to the side-by-side version 6, as a static import under the
    // process's manifest would; without it only the system folder's copy
    // would do.
    (void)ActivateControlsContext();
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
