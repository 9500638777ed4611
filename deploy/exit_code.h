#pragma once
// The deployment tool's exit codes, which deployment systems act on: fixed,
// documented, and one per run even when several problems met.

// Everything a run found that bears on its exit code.
struct RunFindings {
    bool badCommandLine = false;   // the command line is wrong
    bool othersMayChange = false;  // the suite, or a profile's ZWCAD folder, fails the rule
    bool suiteIncomplete = false;  // no Menu7.dll or no ..\dotnet beside the tool
    bool profileMissing = false;   // no profile, or not the one named
    bool accessDenied = false;     // a step was refused for want of rights
    bool fileInUse = false;        // a step met a file that another program holds
    bool failed = false;           // another failure, or (check) a profile not ready
};

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadCommandLine = 2;
constexpr int kExitNoProfile = 3;
constexpr int kExitSuiteIncomplete = 4;
constexpr int kExitAccessDenied = 5;
constexpr int kExitOthersMayChange = 6;
constexpr int kExitFileInUse = 1618;

// The code of the most serious finding: 2, 6, 4 and 3 are found before
// anything is touched, in that order (6 before 4: a suite others may change
// is not to be worked from, whole or not); then 5, as no retry can mend missing
// rights; then 1618, which the deployment system's own retry may mend; then
// 1; 0 when nothing was found.
[[nodiscard]] int ExitCodeFor(const RunFindings& findings);
