#include "app/ondrel_app.h"

#include <windows.h>

#include "app/launcher_folder.h"
#include "app/startup_log.h"
#include "common/log.h"
#include "common/suite_names.h"
#include "hosts/discovery.h"
#include "prepare/suite_trust.h"
#include "settings/config_roots.h"
#include "ui/trust_box.h"

namespace {
constexpr int32_t kCadRelease = ONDREL_CAD_RELEASE;
}

BEGIN_MESSAGE_MAP(COndrel6EXEApp, CWinAppEx)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

COndrel6EXEApp::COndrel6EXEApp() : CWinAppEx(TRUE) {}

COndrel6EXEApp::~COndrel6EXEApp() = default;

BOOL COndrel6EXEApp::InitInstance() {
    // The common controls are not initialised here but by the framework just
    // before the first window (the chooser or the error box): a silent
    // launch shows none and so never loads them.
    (void)CWinApp::InitInstance();

    g_configRoot = kRootV7;
    g_configDefRoot = kRootV7;

    // The start's lines go into a log held open to the process's end, which
    // closes it: the launcher ends when InitInstance returns.
    LogLauncherStart();
    // Everything the launcher prepares is found from its own folder; from a
    // folder it cannot name, a start would only seem to work.
    if (!LauncherFolderUsable()) {
        return FALSE;
    }

    // A preparation with an administrator's rights that refuses the suite
    // or a ZWCAD folder says so in a box.
    SetRefusalNotice(ShowOthersMayChangeBox);
    Vector<cad_t> installations;
    const int32_t found = EnumerateCadInstallations(installations, kCadRelease);
    LogProfilesFound(installations, found);
    if (found == 0) {
        AfxMessageBox("No hay una version del CAD instalada.", MB_ICONERROR, 0);
        return FALSE;
    }
    RunStartupDecision(installations);
    return FALSE;
}
