#include "tests/support/e2e/suite.h"

#include <winternl.h>

#include <cstring>

#include "common/scoped.h"
#include "tests/support/e2e/ui_probe.h"
#include "tests/support/wait.h"
#include "tests/support/wide_names.h"
#include "test_paths.h"

namespace e2e {

using suitefacts::kEntryName;
using suitefacts::kHostConfig;
using suitefacts::kReleaseKey;
using suitefacts::kRuntimeFiles;
using suitefacts::kSettingsTop;

namespace {
std::string StubPath() {
    return std::string(ONDREL_TEST_BIN_DIR) + "\\tests\\stub_zwcad.exe";
}

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && _stricmp(a.c_str(), b.c_str()) == 0;
}

// The longest wait for the suite's programs to end once the starts are in.
constexpr DWORD kSettleMs = 20000;
}  // namespace

std::string Profile::regKey() const {
    return std::string(kReleaseKey) + "\\" + key;
}

std::string Profile::entryKey() const {
    return regKey() + "\\Applications\\" + kEntryName;
}

std::vector<StubStart> Profile::Starts() const {
    std::vector<StubStart> starts;
    std::string log;
    if (!testfs::ReadFile(StartsRecord(), log)) {
        return starts;
    }
    for (const std::string& line : testfs::SplitLines(log)) {
        size_t bar = line.rfind('|');
        StubStart start;
        start.commandLine = bar == std::string::npos ? line : line.substr(0, bar);
        start.directory = bar == std::string::npos ? std::string() : line.substr(bar + 1);
        starts.push_back(start);
    }
    return starts;
}

std::string Profile::StartsRecord() const {
    return folder + "\\started.log";
}

std::vector<std::string> Profile::StartRights() const {
    std::string log;
    if (!testfs::ReadFile(folder + "\\started_rights.log", log)) {
        return {};
    }
    return testfs::SplitLines(log);
}

std::vector<StubStart> Profile::WaitForStarts(size_t count, DWORD timeoutMs) const {
    // A profile not made by a suite is started only from its own folder.
    const std::string& programs = suiteFolder.empty() ? folder : suiteFolder;
    auto settled = [&] {
        return testproc::RunningUnder(programs).empty();
    };
    (void)testwait::WaitUntil([&] { return Starts().size() >= count || settled(); }, timeoutMs, 20);
    // A program still running ends by itself: the stub at once, a launcher
    // once its start is made (a stuck one shows as the starts missing).
    (void)testwait::WaitUntil(settled, kSettleMs, 20);
    return Starts();
}

std::string Suite::RuntimeBytes(const std::string& file, bool legacy) {
    return file + (legacy ? " as the add-on ships it for .NET 1.1\n" : " as the add-on ships it\n");
}

Suite::Suite()
    : release32_(HKEY_LOCAL_MACHINE, kReleaseKey, KEY_WOW64_32KEY),
      release64_(HKEY_LOCAL_MACHINE, kReleaseKey, KEY_WOW64_64KEY),
      userProfiles_(HKEY_CURRENT_USER, kReleaseKey),
      settings_(HKEY_CURRENT_USER, kSettingsTop) {
    std::string built = std::string(ONDREL_TEST_BIN_DIR) + "\\" + ONDREL_LAUNCHER_EXE_NAME;
    std::string builtTool = std::string(ONDREL_TEST_BIN_DIR) + "\\" + ONDREL_DEPLOY_EXE_NAME;
    ok_ = testfs::Copy(built, launcher()) && testfs::Copy(builtTool, deployTool()) &&
          testfs::WriteFile(menuModule(), "MZ the add-on's menu module\n") &&
          testfs::MakeDirs(workDir());
    for (const std::string file : kRuntimeFiles) {
        ok_ = testfs::WriteFile(dir_ / ("dotnet\\" + file), RuntimeBytes(file)) && ok_;
        ok_ = testfs::WriteFile(dir_ / ("dotnet1.1\\" + file), RuntimeBytes(file, true)) && ok_;
    }
    ok_ = testfs::WriteFile(dir_ / (std::string("dotnet\\") + kHostConfig),
                            RuntimeBytes(kHostConfig)) &&
          ok_;
}

Suite::~Suite() {
    // A launcher left running would keep its folder in use, and so would a
    // stub ZWCAD.exe that the last start has only just started.
    EndStrayLaunchers();
    for (const std::string& stub : stubs_) {
        EndProcessesOf(stub);
    }
    // A process that has just ended may still hold its current directory,
    // work\, for a moment, and the console host of a stub a little longer:
    // the folder goes once they let go, before the run's final check.
    (void)testwait::WaitUntil([&] { return testfs::RemoveTree(dir_.path()); }, 5000, 50);
    (void)testwait::WaitUntil([&] { return testfs::RemoveTree(logDir_.path()); }, 5000, 50);
}

std::string Suite::launcher() const {
    return bin() + "\\" + ONDREL_LAUNCHER_EXE_NAME;
}

std::string Suite::deployTool() const {
    return bin() + "\\" + ONDREL_DEPLOY_EXE_NAME;
}

Profile Suite::AddProfile(const std::string& key, REGSAM view) {
    Profile profile;
    profile.key = key;
    profile.name = "ZWCAD 2018 [" + key + "]";
    const char* views = view == KEY_WOW64_32KEY   ? "cad32\\"
                        : view == KEY_WOW64_64KEY ? "cad64\\"
                                                  : "cad\\";
    profile.folder = dir_ / (views + key);
    profile.exePath = profile.folder + "\\ZWCAD.exe";
    profile.view = view;
    profile.suiteFolder = root();
    stubs_.push_back(profile.exePath);
    bool made = testfs::Copy(StubPath(), profile.exePath) &&
                testreg::SetString(HKEY_LOCAL_MACHINE, profile.regKey(), "Location", profile.folder,
                                   REG_SZ, view);
    ok_ = made && ok_;
    return profile;
}

bool Suite::RegisterForUser(const Profile& profile) {
    return testreg::SetDword(HKEY_CURRENT_USER, profile.entryKey(), "LOADCTRLS", 2) &&
           testreg::SetString(HKEY_CURRENT_USER, profile.entryKey(), "LOADER",
                              bin() + "\\Menu7.zrx");
}

bool Suite::LockForAdministrators(const Profile& profile) {
    return testreg::SetKeySddl(HKEY_LOCAL_MACHINE, profile.regKey(), testreg::kMachineKeySddl,
                               profile.view);
}

void Suite::EndStrayLaunchers() const {
    EndProcessesOf(launcher());
    EndProcessesOf(deployTool());
}

void EndProcessesOf(const std::string& exePath) {
    for (DWORD pid : ProcessesOf(exePath)) {
        unique_handle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        if (process) {
            TerminateProcess(process.get(), 1);
            WaitForSingleObject(process.get(), 5000);
        }
    }
}

std::vector<DWORD> ProcessesOf(const std::string& exePath) {
    return testproc::RunningWhere(
        [&](const std::string& image) { return SameText(image, exePath); });
}

std::string CommandLineOf(DWORD pid) {
    using QueryFn = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    auto query = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
    unique_handle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    if (query == nullptr || !process) {
        return std::string();
    }
    PROCESS_BASIC_INFORMATION basic = {};
    PEB peb = {};
    RTL_USER_PROCESS_PARAMETERS parameters = {};
    if (query(process.get(), ProcessBasicInformation, &basic, sizeof(basic), nullptr) != 0 ||
        !ReadProcessMemory(process.get(), basic.PebBaseAddress, &peb, sizeof(peb), nullptr) ||
        !ReadProcessMemory(process.get(), peb.ProcessParameters, &parameters, sizeof(parameters),
                           nullptr)) {
        return std::string();
    }
    std::vector<wchar_t> text(parameters.CommandLine.Length / sizeof(wchar_t) + 1, L'\0');
    if (!ReadProcessMemory(process.get(), parameters.CommandLine.Buffer, text.data(),
                           parameters.CommandLine.Length, nullptr)) {
        return std::string();
    }
    return ToUtf8(text.data(), static_cast<int>(parameters.CommandLine.Length / sizeof(wchar_t)));
}

LauncherRun::LauncherRun(const Suite& suite, As as, const std::string& tail)
    : commandLine_("\"" + suite.launcher() + "\"" + (tail.empty() ? "" : " " + tail)) {
    process_ = as == As::StandardUser ? testproc::StartAsStandardUser(commandLine_, suite.workDir())
                                      : testproc::Start(commandLine_, suite.workDir());
}

LauncherRun::LauncherRun(const Suite& suite, As as, const std::wstring& launcher)
    : commandLine_("\"" + testwide::Utf8(launcher) + "\"") {
    process_ = testproc::StartWide(L"\"" + launcher + L"\"", testwide::Widen(suite.workDir()),
                                   as == As::StandardUser);
}

LauncherRun::~LauncherRun() {
    if (process_.ok) {
        (void)testproc::WaitAndClose(process_, 0, &exitCode_);
    }
}

HWND LauncherRun::WaitForWindow(DWORD timeoutMs) {
    if (!process_.ok) {
        return nullptr;
    }
    HWND window = WaitForTopWindow(process_.process, process_.processId, timeoutMs);
    if (window != nullptr) {
        Note(window);
    }
    return window;
}

void LauncherRun::Note(HWND window) {
    for (HWND known : windows_) {
        if (known == window) {
            return;
        }
    }
    windows_.push_back(window);
    windowsSeen_.push_back(Text(window));
}

bool LauncherRun::WaitForExit(DWORD timeoutMs) {
    if (!process_.ok) {
        return false;
    }
    bool ended = testwait::WaitUntil(
        [&] {
            for (HWND window : TopWindows(process_.processId)) {
                Note(window);
            }
            return WaitForSingleObject(process_.process, 0) == WAIT_OBJECT_0;
        },
        timeoutMs, 10, process_.process);
    if (ended) {
        GetExitCodeProcess(process_.process, &exitCode_);
    }
    return ended;
}

}  // namespace e2e
