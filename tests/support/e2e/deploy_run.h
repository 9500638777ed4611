#pragma once
// The deployment tool as a deployment system runs it: to its end, with
// standard input closed, standard output and error captured, as an
// administrator or as a standard user, its windows watched meanwhile.

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/e2e/suite.h"

namespace e2e {

struct DeployResult {
    bool started = false;
    bool ended = false;  // it ended by itself within the time given
    DWORD exitCode = STILL_ACTIVE;
    std::string out;  // standard output, as written
    std::string err;  // standard error
    // The captions of the windows it showed, one per window.
    std::vector<std::string> windowsSeen;
    // The last lines of its own log (a run with ownLog), for a failure's
    // message: what the console says in one line the log says in full.
    std::string logTail;

    std::vector<std::string> OutLines() const;
};

// Runs the suite's copy of the tool with `arguments` in the suite's work
// folder. With `ownLog` the run's log goes into the suite's folder
// (--log <Suite::deployLog()>), so that the machine's own stays as it was.
// A window shown on the way fails the test that runs it. `tool`, where
// given, is another copy of the tool to run (an installed one).
DeployResult RunDeploy(const Suite& suite, LauncherRun::As as, const std::string& arguments,
                       bool ownLog = true, DWORD timeoutMs = 60000,
                       const std::string& tool = std::string());

// A key with every value (name, type, data) and key below it, each read in
// `view`, as text, for comparing before and after; "(no key)" when it is not
// there. A key it cannot open or list, or a value it cannot read whole,
// fails the test that asked.
std::string RegistrySnapshot(HKEY root, const std::string& path, REGSAM view = 0);
// A folder with every file (name, size, modification time, bytes) and
// folder below it, as text; "(no folder)" when it is not there. A folder it
// cannot list to its end, or a file it cannot read whole, fails the test
// that asked.
std::string FolderSnapshot(const std::string& folder);

// What a run says, for a failure message.
std::string Describe(const DeployResult& result);

}  // namespace e2e
