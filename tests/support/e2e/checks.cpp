#include "tests/support/e2e/checks.h"

#include <iterator>

#include "tests/support/e2e/ui_probe.h"

namespace e2e {

namespace {
bool Same(const std::string& a, const std::string& b, bool ignoreCase) {
    return ignoreCase ? a.size() == b.size() && _stricmp(a.c_str(), b.c_str()) == 0 : a == b;
}

std::string Where(const std::string& path, const std::string& name) {
    return path + " \"" + name + "\"";
}
}  // namespace

::testing::AssertionResult HoldsText(HKEY root, const std::string& path, const std::string& name,
                                     const std::string& text, REGSAM view, bool ignoreCase) {
    testreg::Value value = testreg::Get(root, path, name, view);
    if (!value.exists) {
        return ::testing::AssertionFailure() << Where(path, name) << " does not exist";
    }
    if (value.type != REG_SZ) {
        return ::testing::AssertionFailure() << Where(path, name) << " has type " << value.type;
    }
    if (!Same(value.Text(), text, ignoreCase)) {
        return ::testing::AssertionFailure()
               << Where(path, name) << " holds \"" << value.Text() << "\", not \"" << text << "\"";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult HoldsDword(HKEY root, const std::string& path, const std::string& name,
                                      DWORD number, REGSAM view) {
    testreg::Value value = testreg::Get(root, path, name, view);
    if (!value.exists) {
        return ::testing::AssertionFailure() << Where(path, name) << " does not exist";
    }
    if (value.type != REG_DWORD || value.data.size() != 4) {
        return ::testing::AssertionFailure() << Where(path, name) << " has type " << value.type
                                             << " and " << value.data.size() << " bytes";
    }
    if (value.Dword() != number) {
        return ::testing::AssertionFailure()
               << Where(path, name) << " holds " << value.Dword() << ", not " << number;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult EndedWithoutAWindow(LauncherRun& run, DWORD timeoutMs) {
    if (!run.started()) {
        return ::testing::AssertionFailure()
               << "the launcher did not start (error " << run.startError() << ")";
    }
    if (!run.WaitForExit(timeoutMs)) {
        return ::testing::AssertionFailure() << "the launcher is still running";
    }
    if (!run.windowsSeen().empty()) {
        return ::testing::AssertionFailure() << "it showed \"" << run.windowsSeen().front() << "\"";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult StartedSilently(LauncherRun& run, const Profile& profile,
                                           const std::string& workDir) {
    ::testing::AssertionResult ended = EndedWithoutAWindow(run);
    if (!ended) {
        return ended;
    }
    if (run.exitCode() != 0) {
        return ::testing::AssertionFailure() << "the launcher ended with " << run.exitCode();
    }
    const std::vector<StubStart> starts = profile.WaitForStarts(1);
    if (starts.size() != 1) {
        return ::testing::AssertionFailure()
               << profile.exePath << " was started " << starts.size() << " times, not once";
    }
    return StartedByShellOpen(starts[0], profile, workDir);
}

::testing::AssertionResult HasLineFor(const DeployResult& run, const Profile& profile) {
    for (const std::string& line : run.OutLines()) {
        if (line.rfind(profile.name + ":", 0) == 0) {
            return ::testing::AssertionSuccess();
        }
    }
    return ::testing::AssertionFailure() << "no line for " << profile.name << " in\n" << run.out;
}

std::string TailOf(const std::string& commandLine) {
    size_t at = 0;
    bool quoted = false;
    for (; at < commandLine.size() && (quoted || commandLine[at] != ' '); ++at) {
        if (commandLine[at] == '"') {
            quoted = !quoted;
        }
    }
    while (at < commandLine.size() && commandLine[at] == ' ') {
        ++at;
    }
    return commandLine.substr(at);
}

::testing::AssertionResult StartedByShellOpen(const StubStart& start, const Profile& profile,
                                              const std::string& launcherDir) {
    std::string program =
        start.commandLine.substr(0, start.commandLine.size() - TailOf(start.commandLine).size());
    while (!program.empty() && program.back() == ' ') {
        program.pop_back();
    }
    if (program.size() >= 2 && program.front() == '"' && program.back() == '"') {
        program = program.substr(1, program.size() - 2);
    }
    if (!Same(program, profile.exePath, true)) {
        return ::testing::AssertionFailure()
               << "the stub was started as \"" << program << "\", not " << profile.exePath;
    }
    if (!TailOf(start.commandLine).empty()) {
        return ::testing::AssertionFailure()
               << "the stub got the parameters \"" << TailOf(start.commandLine) << "\"";
    }
    if (!Same(start.directory, launcherDir, true)) {
        return ::testing::AssertionFailure() << "the stub ran in " << start.directory
                                             << ", not in the launcher's folder " << launcherDir;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult HoldsRuntimeFiles(const Profile& profile) {
    std::vector<std::string> files(std::begin(suitefacts::kRuntimeFiles),
                                   std::end(suitefacts::kRuntimeFiles));
    files.push_back(suitefacts::kHostConfig);
    for (const std::string& file : files) {
        std::string bytes;
        if (!testfs::ReadFile(profile.folder + "\\" + file, bytes)) {
            return ::testing::AssertionFailure() << file << " is missing in " << profile.folder;
        }
        if (bytes != Suite::RuntimeBytes(file)) {
            return ::testing::AssertionFailure()
                   << file << " in " << profile.folder << " holds \"" << bytes << "\"";
        }
    }
    return ::testing::AssertionSuccess();
}

bool IsChooser(HWND window) {
    return window != nullptr && Text(window) == "Ondrel7" &&
           _stricmp(ClassName(Child(window, kCadListId)).c_str(), "ListBox") == 0;
}

}  // namespace e2e
