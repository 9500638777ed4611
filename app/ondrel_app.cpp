#include "app/ondrel_app.h"

#include <windows.h>

#include "hosts/discovery.h"
#include "settings/config_roots.h"

namespace {
constexpr int32_t kCadRelease = 2018;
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

    Vector<cad_t> installations;
    if (EnumerateCadInstallations(installations, kCadRelease) == 0) {
        AfxMessageBox("No hay una version del CAD instalada.", MB_ICONERROR, 0);
        return FALSE;
    }
    RunStartupDecision(installations);
    return FALSE;
}
