#include "bench/deploy_machine.h"

#include <cstdio>
#include <iterator>

#include "bench/timing.h"
#include "common/scoped.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/suite_facts.h"
#include "test_paths.h"

namespace bench {

namespace {

constexpr int kProfiles = 10;
constexpr DWORD kPatienceMs = 60000;

// The files prepare puts into each CAD folder: the runtime files and the
// CAD's configuration file, all from dotnet\ for the profiles laid out here.
std::vector<std::string> PreparedFiles() {
    std::vector<std::string> files(std::begin(suitefacts::kRuntimeFiles),
                                   std::end(suitefacts::kRuntimeFiles));
    files.push_back(suitefacts::kHostConfig);
    return files;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// A handle on NUL that a started program inherits.
unique_hfile InheritableNul(DWORD access) {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    return unique_hfile(CreateFileA("NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                    OPEN_EXISTING, 0, nullptr));
}

}  // namespace

DeployMachine::DeployMachine() {
    for (int i = 1; i <= kProfiles; ++i) {
        char key[16];
        snprintf(key, sizeof(key), "Bench%02d", i);
        profiles_.push_back(suite_.AddProfile(key));
    }
    // The suite holds the tool in its bin folder; the bare program goes
    // beside it, so that neither loads from a warmer place than the other.
    bare_ = suite_.bin() + "\\bare_deploy.exe";
    ok_ = suite_.ok() &&
          testfs::Copy(std::string(ONDREL_TEST_BIN_DIR) + "\\bench\\bare_deploy.exe", bare_);
}

std::string DeployMachine::ToolCommand(const char* verb) const {
    return Quoted(suite_.deployTool()) + " " + verb + " --log " + Quoted(suite_.deployLog());
}

std::string DeployMachine::BareCommand(const char* verb) const {
    const std::vector<std::string> files = PreparedFiles();
    // The tool reaches the runtime files through bin\..\dotnet as well.
    std::string line = Quoted(bare_) + " " + verb + " --log " + Quoted(suite_.deployLog()) + " " +
                       Quoted(suite_.bin() + "\\..\\dotnet") + " " + Quoted(suite_.menuModule()) +
                       " " + std::to_string(files.size());
    for (const std::string& file : files) {
        line += " " + Quoted(file);
    }
    for (const e2e::Profile& profile : profiles_) {
        line += " " + Quoted(profile.folder) + " " + Quoted(profile.entryKey());
    }
    return line;
}

bool DeployMachine::MakeFresh() const {
    bool fresh = true;
    for (const e2e::Profile& profile : profiles_) {
        fresh =
            testreg::DeleteTree(HKEY_LOCAL_MACHINE, profile.regKey() + "\\Applications") && fresh;
        for (const std::string& name : testfs::Listing(profile.folder)) {
            if (_stricmp(name.c_str(), "ZWCAD.exe") != 0) {
                fresh = DeleteFileA((profile.folder + "\\" + name).c_str()) && fresh;
            }
        }
        fresh = testfs::Listing(profile.folder).size() == 1 && fresh;
    }
    // What the tool (and the bare program) noted of the last run goes too.
    testreg::RemoveDeployRecord();
    return fresh;
}

bool DeployMachine::IsPrepared() const {
    for (const e2e::Profile& profile : profiles_) {
        testreg::Value loader = testreg::Get(HKEY_LOCAL_MACHINE, profile.entryKey(), "LOADER");
        testreg::Value loadCtrls =
            testreg::Get(HKEY_LOCAL_MACHINE, profile.entryKey(), "LOADCTRLS");
        if (!loader.exists || _stricmp(loader.Text().c_str(), suite_.menuModule().c_str()) != 0 ||
            !loadCtrls.exists || loadCtrls.type != REG_DWORD || loadCtrls.Dword() != 2) {
            return false;
        }
        for (const std::string& name : PreparedFiles()) {
            std::string bytes;
            if (!testfs::ReadFile(profile.folder + "\\" + name, bytes) ||
                bytes != e2e::Suite::RuntimeBytes(name)) {
                return false;
            }
        }
    }
    return true;
}

double TimeQuietRun(const std::string& commandLine, DWORD& exitCode) {
    unique_hfile input = InheritableNul(GENERIC_READ);
    unique_hfile output = InheritableNul(GENERIC_WRITE);
    if (!input || !output) {
        return -1;
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    PROCESS_INFORMATION info = {};
    const double start = NowMs();
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &info)) {
        return -1;
    }
    unique_handle process(info.hProcess);
    unique_handle thread(info.hThread);
    if (WaitForSingleObject(process.get(), kPatienceMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 1);
        return -1;
    }
    const double lifetime = NowMs() - start;
    return GetExitCodeProcess(process.get(), &exitCode) ? lifetime : -1;
}

bool Alternate(int rounds, const std::string& tool, const std::string& bare,
               const std::function<bool()>& before,
               const std::function<bool(DWORD exitCode)>& after, Lifetimes& times) {
    // Round -1 warms Wine's caches for both programs and is not counted.
    for (int round = -1; round < rounds; ++round) {
        for (int which = 0; which < 2; ++which) {
            // Whichever runs right after the other finds Wine's caches warm;
            // a fixed order would credit that to one side.
            const bool isTool = (which == 0) == (round % 2 == 0);
            if (!before()) {
                printf("round %d: the machine could not be set up for the next run\n", round);
                return false;
            }
            DWORD exitCode = 0;
            const double lifetime = TimeQuietRun(isTool ? tool : bare, exitCode);
            if (lifetime < 0 || !after(exitCode)) {
                printf("round %d: %s failed (exit code %lu)\n", round,
                       isTool ? "the tool" : "the bare program", exitCode);
                return false;
            }
            if (round >= 0) {
                (isTool ? times.tool : times.bare).push_back(lifetime);
            }
        }
    }
    return true;
}

void Report(const char* what, const Lifetimes& times, double goal) {
    const Summary tool = Summarize(times.tool);
    const Summary bare = Summarize(times.bare);
    printf(" %s, each run's whole lifetime\n", what);
    Print(ONDREL_DEPLOY_EXE_NAME, tool, times.tool.size());
    Print("bare_deploy.exe", bare, times.bare.size());
    const double ratio = tool.median / bare.median;
    printf("  ratio of medians: %.3f (goal <= %.2f): %s\n", ratio, goal,
           ratio <= goal ? "met" : "NOT met");
}

}  // namespace bench
