#include "bench/silent_programs.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "bench/timing.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "test_paths.h"

namespace bench {

namespace {

constexpr DWORD kFirstRunPatienceMs = 30000;

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// A Unix path as Wine maps it (the Unix root is Z:); a Windows one as it is.
std::string WindowsPath(std::string path) {
    if (path.empty() || path[0] != '/') {
        return path;
    }
    for (char& c : path) {
        c = c == '/' ? '\\' : c;
    }
    return "Z:" + path;
}

// The earlier launcher: the file named, or in a folder of build trees (the
// one that holds x86_64\ and i686\) the one of this benchmark's own build.
std::string BeforeLauncher(const std::string& named) {
    std::string path = WindowsPath(named);
    const std::string exe = ".exe";
    if (path.size() > exe.size() &&
        _stricmp(path.c_str() + path.size() - exe.size(), exe.c_str()) == 0) {
        return path;
    }
    return path +
           (sizeof(void*) == 8 ? "\\x86_64\\ondrel_launcher.exe" : "\\i686\\ondrel_launcher32.exe");
}

}  // namespace

SilentPrograms::SilentPrograms() {
    profile_ = suite_.AddProfile("Default");
    workDir_ = suite_.workDir();
    if (!suite_.ok()) {
        problem_ = "could not lay out the suite";
        return;
    }
    // The other programs run from the launcher's folder, so that all load
    // from the same place and none pays for a colder folder.
    programs_.push_back(SilentProgram{kLauncherLabel, Quoted(suite_.launcher())});
    std::string minimal = suite_.bin() + "\\minimal_shell_open.exe";
    if (!testfs::Copy(std::string(ONDREL_TEST_BIN_DIR) + "\\bench\\minimal_shell_open.exe",
                      minimal)) {
        problem_ = "could not place the minimal program beside the launcher";
        return;
    }
    programs_.push_back(
        SilentProgram{kMinimalLabel, Quoted(minimal) + " " + Quoted(profile_.exePath)});
    const char* before = getenv("ONDREL_BENCH_BEFORE");
    if (before != nullptr && before[0] != '\0') {
        std::string copy = suite_.bin() + "\\ondrel_launcher_before.exe";
        if (!testfs::Copy(BeforeLauncher(before), copy)) {
            problem_ =
                "could not place the build before beside the launcher: " + BeforeLauncher(before);
            return;
        }
        programs_.push_back(SilentProgram{kBeforeLabel, Quoted(copy)});
    }

    size_t starts = profile_.Starts().size();
    double start = NowMs();
    testproc::Started first = testproc::Start(programs_[0].commandLine, workDir_);
    if (!testproc::WaitAndClose(first, kFirstRunPatienceMs) ||
        profile_.WaitForStarts(starts + 1, kFirstRunPatienceMs).size() <= starts) {
        problem_ = "the launcher did not start ZWCAD.exe: no silent path to measure";
        return;
    }
    firstRunMs_ = NowMs() - start;
}

}  // namespace bench
