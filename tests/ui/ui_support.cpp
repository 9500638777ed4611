#include "tests/ui/ui_support.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstring>
#include <sstream>

#include "common/text.h"
#include "settings/config_roots.h"
#include "tests/support/process.h"
#include "tests/support/suite_facts.h"
#include "tests/support/wait.h"
#include "test_paths.h"
#include "ui/resource.h"

namespace uitest {

namespace {
TestApp* g_app = nullptr;
COndrel6EXEApp* g_launcherApp = nullptr;
char g_noArguments[] = "";

using suitefacts::kChoiceV7;
using suitefacts::kReleaseKey;

// The longest wait for the stubs a start set off to end.
constexpr DWORD kSettleMs = 20000;

struct Driver {
    CDialog* dialog = nullptr;
    const std::function<void(HWND)>* script = nullptr;
    UINT_PTR scriptTimer = 0;
    UINT_PTR closeTimer = 0;
};
Driver g_driver;

std::vector<std::function<void()>> g_idleActions;
UINT_PTR g_idleTimer = 0;

void CALLBACK CloseIfOpen(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    g_driver.closeTimer = 0;
    // A timer comes only when the queue is empty, so whatever the script
    // posted has been handled; a dialog that had ended would have left its
    // loop before this tick.
    if (g_driver.dialog != nullptr && g_driver.dialog->GetSafeHwnd() != nullptr) {
        EndDialog(g_driver.dialog->GetSafeHwnd(), kLeftOpen);
    }
}

void CALLBACK RunScript(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    g_driver.scriptTimer = 0;
    HWND dialog = g_driver.dialog ? g_driver.dialog->GetSafeHwnd() : nullptr;
    if (dialog != nullptr && g_driver.script != nullptr) {
        (*g_driver.script)(dialog);
    }
    g_driver.closeTimer = SetTimer(nullptr, 0, 1, &CloseIfOpen);
}

void CALLBACK RunIdleActions(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    g_idleTimer = 0;
    std::vector<std::function<void()>> actions;
    actions.swap(g_idleActions);
    for (auto& action : actions) {
        action();
    }
}
}  // namespace

BEGIN_MESSAGE_MAP(TestApp, CWinApp)
    ON_COMMAND(ID_HELP, &TestApp::OnHelpCommand)
END_MESSAGE_MAP()

TestApp::TestApp() : CWinApp("ui_tests") {
    m_lpCmdLine = g_noArguments;
}

void UseApps(TestApp& app, COndrel6EXEApp& launcherApp) {
    g_app = &app;
    g_launcherApp = &launcherApp;
}

TestApp& App() {
    return *g_app;
}

COndrel6EXEApp& LauncherApp() {
    return *g_launcherApp;
}

CopiesRunNoTest::CopiesRunNoTest() {
    char value[1024];
    DWORD length = GetEnvironmentVariableA("GTEST_FILTER", value, sizeof(value));
    hadPrevious_ = length > 0 && length < sizeof(value);
    previous_.assign(value, hadPrevious_ ? length : 0);
    EXPECT_TRUE(SetEnvironmentVariableA("GTEST_FILTER", "-*"));
}

CopiesRunNoTest::~CopiesRunNoTest() {
    SetEnvironmentVariableA("GTEST_FILTER", hadPrevious_ ? previous_.c_str() : nullptr);
}

INT_PTR RunModal(CDialog& dialog, const std::function<void(HWND)>& script) {
    bool scriptRan = false;
    std::function<void(HWND)> wrapped = [&](HWND window) {
        scriptRan = true;
        script(window);
    };
    g_driver.dialog = &dialog;
    g_driver.script = &wrapped;
    CWnd* mainWindow = App().m_pMainWnd;
    App().m_pMainWnd = &dialog;
    g_driver.scriptTimer = SetTimer(nullptr, 0, 1, &RunScript);
    INT_PTR result = dialog.DoModal();
    for (UINT_PTR* timer : {&g_driver.scriptTimer, &g_driver.closeTimer}) {
        if (*timer != 0) {
            KillTimer(nullptr, *timer);
            *timer = 0;
        }
    }
    if (g_idleTimer != 0) {
        KillTimer(nullptr, g_idleTimer);
        g_idleTimer = 0;
    }
    g_idleActions.clear();
    App().m_pMainWnd = mainWindow;
    g_driver = Driver();
    EXPECT_TRUE(scriptRan) << "the dialog never came up (DoModal gave " << result << ")";
    return result;
}

void WhenIdle(std::function<void()> action) {
    g_idleActions.push_back(std::move(action));
    if (g_idleTimer == 0) {
        g_idleTimer = SetTimer(nullptr, 0, 1, &RunIdleActions);
    }
}

void Pump(HWND dialog) {
    MSG message;
    for (;;) {
        if (!PeekMessageA(&message, nullptr, 0, WM_TIMER - 1, PM_REMOVE) &&
            !PeekMessageA(&message, nullptr, WM_TIMER + 1, 0xFFFFFFFF, PM_REMOVE)) {
            return;
        }
        if (!IsDialogMessageA(dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

bool RunCommandQueued(HWND dialog) {
    MSG message;
    if (!PeekMessageA(&message, dialog, WM_COMMAND, WM_COMMAND, PM_NOREMOVE)) {
        return false;
    }
    return message.wParam == MAKEWPARAM(IDOK, BN_CLICKED) && message.lParam == 0;
}

std::wstring TextOf(HWND window) {
    wchar_t text[512] = L"";
    SendMessageW(window, WM_GETTEXT, sizeof(text) / sizeof(text[0]),
                 reinterpret_cast<LPARAM>(text));
    return text;
}

std::string AnsiTextOf(HWND window) {
    char text[512] = "";
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

void Click(HWND dialog, int id) {
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

void SelectItem(HWND dialog, int index) {
    HWND list = GetDlgItem(dialog, IDC_CAD_LIST);
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_CAD_LIST, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

void DoubleClickItem(HWND dialog, int index) {
    HWND list = GetDlgItem(dialog, IDC_CAD_LIST);
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_CAD_LIST, LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(list));
}

void Tick(HWND dialog) {
    SendMessageA(dialog, WM_TIMER, 1001, 0);
}

bool IsChecked(HWND dialog, int id) {
    return SendMessageA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool StopTimerIfRunning(HWND dialog) {
    return KillTimer(dialog, 1001) != FALSE;
}

namespace {
MessageRecorder* g_recorder = nullptr;
}

MessageRecorder::MessageRecorder(std::vector<UINT> messages) : messages_(std::move(messages)) {
    g_recorder = this;
    hook_ =
        SetWindowsHookExA(WH_CALLWNDPROC, &MessageRecorder::Hook, nullptr, GetCurrentThreadId());
    EXPECT_NE(nullptr, hook_);
}

MessageRecorder::~MessageRecorder() {
    if (hook_ != nullptr) {
        UnhookWindowsHookEx(hook_);
    }
    g_recorder = nullptr;
}

LRESULT CALLBACK MessageRecorder::Hook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && g_recorder != nullptr) {
        const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        for (UINT wanted : g_recorder->messages_) {
            if (sent->message == wanted) {
                g_recorder->received_.push_back(
                    {sent->hwnd, sent->message, sent->wParam, sent->lParam});
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::vector<MessageRecorder::Message> MessageRecorder::Received(UINT message, HWND window) const {
    std::vector<Message> found;
    for (const Message& m : received_) {
        if (m.message == message && (window == nullptr || m.window == window)) {
            found.push_back(m);
        }
    }
    return found;
}

std::vector<LPARAM> ShieldsSent(const MessageRecorder& recorder, HWND dialog) {
    std::vector<LPARAM> shields;
    for (const auto& m : recorder.Received(BCM_SETSHIELD, GetDlgItem(dialog, IDOK))) {
        EXPECT_EQ(0u, m.wParam);
        shields.push_back(m.lParam);
    }
    return shields;
}

// This program's folder, the launcher's folder of the code under test: the
// bin folder of the suite the program's main lays out.
std::string ModuleDir() {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, sizeof(path));
    char* slash = strrchr(path, '\\');
    if (slash != nullptr) {
        *slash = '\0';
    }
    return path;
}

ChooserWorld::ChooserWorld()
    : userProfiles_(HKEY_CURRENT_USER, kReleaseKey),
      machineProfiles_(HKEY_LOCAL_MACHINE, kReleaseKey),
      settings7_(HKEY_CURRENT_USER, suitefacts::kSettingsV7),
      settings6_(HKEY_CURRENT_USER, suitefacts::kSettingsV6),
      menuModule_(ModuleDir() + "\\" + suitefacts::kMenuModule) {
    // The start-up of the program points both roots at the version-7 key
    // before any chooser opens.
    g_configRoot = kRootV7;
    g_configDefRoot = kRootV7;
    App().m_lpCmdLine = g_noArguments;
    App().helpCommands = 0;
    EXPECT_TRUE(testfs::WriteFile(menuModule_, "MZ menu module"));
}

ChooserWorld::~ChooserWorld() {
    DeleteFileA(menuModule_.c_str());
    g_configRoot = kRootV7;
    g_configDefRoot = kRootV7;
}

cad_t& ChooserWorld::AddProfile(const std::string& key, bool ready, const std::string& name) {
    cad_t record = {};
    record.version = 2018;
    record.subVersion = -1;
    std::string regKey = std::string(kReleaseKey) + "\\" + key;
    std::string display = name.empty() ? "ZWCAD 2018 [" + key + "]" : name;
    std::string location = dir_ / key;
    EXPECT_TRUE(CopyText(record.regKey, regKey.c_str()));
    EXPECT_TRUE(CopyText(record.name, display.c_str()));
    EXPECT_TRUE(CopyText(record.location, location.c_str()));
    EXPECT_TRUE(CopyText(record.exePath, (location + "\\ZWCAD.exe").c_str()));
    EXPECT_TRUE(testfs::Copy(std::string(ONDREL_TEST_BIN_DIR) + "\\tests\\stub_zwcad.exe",
                             location + "\\ZWCAD.exe"));

    EXPECT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, regKey, "Location", location));
    if (ready) {
        std::string entry = regKey + "\\Applications\\" + suitefacts::kEntryName;
        EXPECT_TRUE(testreg::SetDword(HKEY_CURRENT_USER, entry, "LOADCTRLS", 2));
        EXPECT_TRUE(testreg::SetString(HKEY_CURRENT_USER, entry, "LOADER",
                                       ModuleDir() + "\\" + suitefacts::kMenuLoader));
    } else {
        EXPECT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, regKey, testreg::kReadOnlySddl));
    }
    profiles.Add(record);
    return profiles[profiles.Count() - 1];
}

void ChooserWorld::SetSavedName(const std::string& name) {
    EXPECT_TRUE(testreg::SetString(HKEY_CURRENT_USER, kChoiceV7, "CAD", name));
}

std::string ChooserWorld::SavedName() const {
    return testreg::Get(HKEY_CURRENT_USER, kChoiceV7, "CAD").Text();
}

bool ChooserWorld::RepairFlagExists() const {
    return testreg::Get(HKEY_CURRENT_USER, kChoiceV7, "Reparar").exists;
}

DWORD ChooserWorld::RepairFlag() const {
    testreg::Value value = testreg::Get(HKEY_CURRENT_USER, kChoiceV7, "Reparar");
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), value.type);
    return value.Dword();
}

bool ChooserWorld::LaunchMarkerExists() const {
    return testreg::Get(HKEY_CURRENT_USER, suitefacts::kGeneralV7, "LanzadorOndrel6").exists;
}

std::vector<std::string> ChooserWorld::StartsOf(const cad_t& record, DWORD waitMs) const {
    std::string log = std::string(record.location) + "\\started.log";
    auto recorded = [&] {
        std::string bytes;
        return testfs::ReadFile(log, bytes) && !bytes.empty() && bytes.back() == '\n';
    };
    // Launch hands the CAD to the shell before it returns, and the stub
    // records its start before it ends: once no stub of this world runs,
    // every start there will be is in its log, and a start that was never
    // asked for is not waited for.
    auto settled = [&] {
        return testproc::RunningUnder(dir_.path()).empty();
    };
    (void)testwait::WaitUntil([&] { return recorded() || settled(); }, waitMs, 20);
    (void)testwait::WaitUntil(settled, kSettleMs, 20);
    std::string bytes;
    std::vector<std::string> lines;
    if (!testfs::ReadFile(log, bytes)) {
        return lines;
    }
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace uitest
