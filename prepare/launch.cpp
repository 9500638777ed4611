#include <windows.h>

#include <shellapi.h>

#include "hosts/cad_t.h"
#include "settings/launcher_settings.h"

void cad_t::Launch() {
    // The choice is saved under the roots in force now; MarkLaunched then
    // moves them to the "Config" keys, where the launch marker lives.
    SaveSelectedCad(*this, false);
    MarkLaunched();
    // The CAD runs on its own: the launcher neither waits for it nor looks
    // at what the shell answered.
    (void)ShellExecuteA(nullptr, "open", exePath, "", "", SW_SHOW);
}
