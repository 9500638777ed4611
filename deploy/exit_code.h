#pragma once
// The deployment tool's exit codes, which deployment systems act on: fixed,
// documented, and one per run even when several problems met.

#include "common/suite_names.h"

// Everything a run found that bears on its exit code.
struct RunFindings {
    bool badCommandLine = false;  // the command line is wrong
    // The suite, a profile's ZWCAD folder or files, or the keys the
    // profiles are read from fail the rule, or a runtime file is a link.
    bool othersMayChange = false;
    // Menu7.dll, ..\dotnet or a file a profile's preparation copies is
    // missing beside the tool.
    bool suiteIncomplete = false;
    bool profileMissing = false;  // no profile, or not the one named
    bool accessDenied = false;    // a step was refused for want of rights
    bool fileInUse = false;       // a step met a file that another program holds
    bool failed = false;          // another failure, or (check) a profile not ready
};

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadCommandLine = 2;
constexpr int kExitNoProfile = 3;
constexpr int kExitSuiteIncomplete = 4;
constexpr int kExitAccessDenied = 5;
constexpr int kExitOthersMayChange = 6;
constexpr int kExitFileInUse = 1618;

// One exit code, the finding that gives it (none for 0: nothing found) and
// what it means, as the usage prints it and DEPLOY.txt's table opens it.
struct ExitCodeMeaning {
    int code;
    bool RunFindings::*finding;
    const char* meaning;
};

// Every exit code, the most serious first: a run ends with the first whose
// finding it made. 2, 6, 4 and 3 are found before anything is touched, in
// that order (6 before 4: a suite others may change is not to be worked
// from, whole or not); then 5, as no retry can mend missing rights; then
// 1618, which the deployment system's own retry may mend; then 1.
inline constexpr ExitCodeMeaning kExitCodes[] = {
    {kExitBadCommandLine, &RunFindings::badCommandLine, "wrong command line"},
    {kExitOthersMayChange, &RunFindings::othersMayChange,
     "others than administrators may change the suite's files or folders, or a profile's "
     "ZWCAD folder: install the suite under Program Files, or mend the permissions as "
     "standard error says"},
    {kExitSuiteIncomplete, &RunFindings::suiteIncomplete,
     "the suite is not complete beside the tool (Menu7.dll, ..\\dotnet, a file a profile's "
     "preparation copies)"},
    {kExitNoProfile, &RunFindings::profileMissing,
     "no ZWCAD " ONDREL_CAD_RELEASE_TEXT " profile found, or not the one named"},
    {kExitAccessDenied, &RunFindings::accessDenied, "access denied: run as administrator"},
    {kExitFileInUse, &RunFindings::fileInUse,
     "a file is in use (ZWCAD running): retry once ZWCAD has ended"},
    {kExitFailed, &RunFindings::failed,
     "check: a profile is not ready; otherwise a step failed that neither rights nor a retry "
     "mend (see the log)"},
    {kExitDone, nullptr, "done, or every profile is ready"},
};

[[nodiscard]] int ExitCodeFor(const RunFindings& findings);
