#include <windows.h>

#include <shellapi.h>

#include <cstdint>

#include "common/log.h"
#include "hosts/cad_t.h"
#include "settings/conf_value.h"
#include "settings/launcher_settings.h"

namespace {

// ShellExecuteA reports failure as a number up to 32 of its own; the Windows
// error it stands for, so the log can describe it.
unsigned long ShellError(intptr_t result) {
    switch (result) {
        case 0:
            return ERROR_NOT_ENOUGH_MEMORY;
        case SE_ERR_SHARE:
            return ERROR_SHARING_VIOLATION;
        case SE_ERR_ASSOCINCOMPLETE:
        case SE_ERR_NOASSOC:
            return ERROR_NO_ASSOCIATION;
        case SE_ERR_DDETIMEOUT:
        case SE_ERR_DDEFAIL:
        case SE_ERR_DDEBUSY:
            return ERROR_DDE_FAIL;
        case SE_ERR_DLLNOTFOUND:
            return ERROR_DLL_NOT_FOUND;
        default:
            // The others (file or path not found, access denied, bad
            // format, out of memory) have the system's own numbers.
            return static_cast<unsigned long>(result);
    }
}

}  // namespace

void cad_t::Launch() {
    // The choice is saved under the roots in force now; MarkLaunched then
    // moves them to the "Config" keys, where the launch marker lives.
    SaveSelectedCad(*this, false);
    MarkLaunched();
    // No setting is read from here on: a key the start's reads shared is
    // closed before the shell is called, not after.
    SharedSectionReads::LetGo();
    // The CAD runs on its own: the launcher neither waits for it nor acts on
    // what the shell answered; the answer only goes into the log.
    HINSTANCE shell = ShellExecuteA(nullptr, "open", exePath, "", "", SW_SHOW);
    intptr_t result = reinterpret_cast<intptr_t>(shell);
    if (result > 32) {
        LogLine("started \"%s\": %s", name, exePath);
    } else {
        LogError(ShellError(result), "could not start \"%s\": %s", name, exePath);
    }
}
