#pragma once
// Driving the real dialogs in-process: a script runs inside the dialog's own
// modal loop, messages the controls receive are recorded, and profiles are
// made ready or not ready by real registry and file set-up.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "framework/win_app.h"
#include "hosts/cad_t.h"
#include "hosts/vector.h"
#include "tests/support/files.h"
#include "tests/support/launcher_log.h"
#include "tests/support/registry.h"

class COndrel6EXEApp;

namespace uitest {

// The application object of the test program: commands that reach it are
// counted instead of acted on.
class TestApp : public CWinApp {
public:
    TestApp();
    int helpCommands = 0;
    void OnHelpCommand() { ++helpCommands; }
    DECLARE_MESSAGE_MAP()
};

// The program's two application objects, made by its main() (ui_main.cpp)
// and handed over before any test runs: the test program's own, the one the
// framework talks to, and the launcher's, whose members the tests call.
void UseApps(TestApp& app, COndrel6EXEApp& launcherApp);
TestApp& App();
COndrel6EXEApp& LauncherApp();

// What RunModal returns when the script and all it set off are done and the
// dialog is still open.
constexpr INT_PTR kLeftOpen = 0x4F50;

// Runs `dialog` modally, as the application's main window, and runs
// `script` once inside its modal loop when it is up. Afterwards a dialog that
// is still open is ended with kLeftOpen. Returns what DoModal returned.
INT_PTR RunModal(CDialog& dialog, const std::function<void(HWND)>& script);

// Runs `action` once on the next idle turn of whichever message loop runs
// then (for instance the loop of a dialog the script opens).
void WhenIdle(std::function<void()> action);

// Handles the messages waiting for this thread, as a dialog loop would,
// except timer ticks: a test sends those itself.
void Pump(HWND dialog);

// True when a WM_COMMAND (IDOK, BN_CLICKED) with no control is waiting in
// the queue for `dialog`.
[[nodiscard]] bool RunCommandQueued(HWND dialog);

// Text of a window, read as Unicode.
std::wstring TextOf(HWND window);
std::string AnsiTextOf(HWND window);

// Clicks a button control as the user would.
void Click(HWND dialog, int id);
// Selects list item `index` (or none with -1) and notifies the dialog as the
// list box does when the user changes the selection.
void SelectItem(HWND dialog, int index);
void DoubleClickItem(HWND dialog, int index);
// Sends one countdown tick.
void Tick(HWND dialog);
[[nodiscard]] bool IsChecked(HWND dialog, int id);
// True when the dialog's countdown timer was still running (it is stopped now).
[[nodiscard]] bool StopTimerIfRunning(HWND dialog);

// Records messages of the given kinds that windows of this thread receive
// through SendMessage, while it lives.
class MessageRecorder {
public:
    struct Message {
        HWND window;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    explicit MessageRecorder(std::vector<UINT> messages);
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<Message> Received(UINT message, HWND window) const;
    void Clear() { received_.clear(); }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK hook_;
    std::vector<UINT> messages_;
    std::vector<Message> received_;
};

// The BCM_SETSHIELD values the Run button received, in order.
std::vector<LPARAM> ShieldsSent(const MessageRecorder& recorder, HWND dialog);

// While alive, a copy of this test program that the code under test starts
// (the chooser's elevated copy: this program is the launcher here) runs no
// test and ends with 0, the environment it inherits filtering every test out.
class CopiesRunNoTest {
public:
    CopiesRunNoTest();
    ~CopiesRunNoTest();
    CopiesRunNoTest(const CopiesRunNoTest&) = delete;
    CopiesRunNoTest& operator=(const CopiesRunNoTest&) = delete;

private:
    std::string previous_;
    bool hadPrevious_ = false;
};

// Folder of the test program, as the launcher's GetModuleDir gives it.
std::string ModuleDir();

// The registry and files of a run of the chooser: ZWCAD profiles in both
// hives, the launcher's settings, the menu module beside the test program
// (so that a missing registration is written, and fails, rather than
// skipped), and CAD folders holding the stub ZWCAD.exe.
class ChooserWorld {
public:
    ChooserWorld();
    ~ChooserWorld();

    // A profile named `name` (key `key`). Ready: the user's hive holds the
    // add-on's entry. Not ready: it does not, and the machine-wide profile
    // key refuses writing.
    cad_t& AddProfile(const std::string& key, bool ready, const std::string& name = "");

    void SetSavedName(const std::string& name);
    std::string SavedName() const;
    [[nodiscard]] bool RepairFlagExists() const;
    DWORD RepairFlag() const;
    [[nodiscard]] bool LaunchMarkerExists() const;

    // Lines the stub ZWCAD.exe of `record` logged: every start there will
    // be, once no stub of this world runs any more. Waits up to `waitMs` for
    // the first one while a stub still runs.
    std::vector<std::string> StartsOf(const cad_t& record, DWORD waitMs) const;

    Vector<cad_t> profiles;

private:
    // The lines the launcher's code logs in-process go with the world.
    testlog::CleanLog log_;
    testreg::ScopedTree userProfiles_;
    testreg::ScopedTree machineProfiles_;
    testreg::ScopedTree settings7_;
    testreg::ScopedTree settings6_;
    testfs::TempDir dir_;
    std::string menuModule_;
};

}  // namespace uitest
