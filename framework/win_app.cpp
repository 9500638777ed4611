#include "framework/win_app.h"

#include <cstring>

#include "common/paths.h"
#include "common/text.h"

namespace {
CWinApp* g_app = nullptr;

// The program's file name without folder and extension.
void ModuleBaseName(char* out, size_t capacity) {
    char path[MAX_PATH];
    if (!GetModulePath(nullptr, path)) {
        out[0] = '\0';
        return;
    }
    const char* base = strrchr(path, '\\');
    base = base ? base + 1 : path;
    if (!CopyText(out, capacity, base)) {
        out[0] = '\0';
        return;
    }
    char* dot = strrchr(out, '.');
    if (dot != nullptr) {
        *dot = '\0';
    }
}
}  // namespace

CWinApp* AfxGetApp() {
    return g_app;
}

HINSTANCE AfxGetResourceHandle() {
    return g_app && g_app->m_hInstance ? g_app->m_hInstance : GetModuleHandleA(nullptr);
}

int CWinThread::Run() {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return ExitInstance();
}

CWinApp::CWinApp(LPCSTR appName) {
    m_pszAppName = appName;
    g_app = this;
}

CWinApp::~CWinApp() {
    if (g_app == this) {
        g_app = nullptr;
    }
}

BOOL CWinApp::InitInstance() {
    if (m_hInstance == nullptr) {
        m_hInstance = GetModuleHandleA(nullptr);
    }
    if (m_pszAppName == nullptr) {
        ModuleBaseName(appNameBuffer_, sizeof(appNameBuffer_));
        m_pszAppName = appNameBuffer_;
    }
    return TRUE;
}

HICON CWinApp::LoadIcon(UINT id) const {
    return ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
}

void CWinApp::OnHelp() {
    char helpPath[MAX_PATH];
    if (!GetModulePath(nullptr, helpPath)) {
        return;
    }
    char* dot = strrchr(helpPath, '.');
    if (dot != nullptr) {
        *dot = '\0';
    }
    if (!AppendText(helpPath, ".hlp") || GetFileAttributesA(helpPath) == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    WinHelpA(nullptr, helpPath, HELP_FINDER, 0);
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinAppEx::CWinAppEx(BOOL) {}
