#include "deploy/deploy_run.h"

#include <windows.h>

#include <cstdio>

#include "common/log.h"
#include "common/paths.h"
#include "common/program_log.h"
#include "common/suite_names.h"
#include "common/text.h"
#include "deploy/command_line.h"
#include "deploy/exit_code.h"
#include "deploy/output.h"
#include "deploy/verbs.h"
#include "hosts/discovery.h"
#include "prepare/preparation.h"
#include "ondrel_version.h"
#include "prepare/suite_trust.h"

namespace {

constexpr int32_t kCadRelease = ONDREL_CAD_RELEASE;
constexpr wchar_t kLogName[] = L"deploy.log";

// Every file of the tool's log starts with this line, after its time
// stamp; files of earlier versions started with the program's start.
constexpr LogFirstLine kLogFirstLine = {ONDREL_SUITE_NAME " deployment log",
                                        "start: ondrel_deploy"};

// The machine's log, which every account that runs the tool shares, or the
// file the command line names. Either is used only when nobody else can
// have led it elsewhere; otherwise the run writes no log.
void ChooseLog(const CommandLine& line) {
    if (line.logFile != nullptr) {
        wchar_t path[MAX_PATH];
        if (MultiByteToWideChar(CP_ACP, 0, line.logFile, -1, path, MAX_PATH) > 0) {
            (void)LogToGuardedFile(path, kLogFirstLine);
            return;
        }
        // A name too long for a file: no log, as for one that cannot be
        // written.
        (void)LogToFile(L"");
        fprintf(stderr, "%s: no log is written: the name given to --log is too long\n",
                ONDREL_DEPLOY_NAME);
        return;
    }
    wchar_t base[MAX_PATH];
    if (!GetProgramDataFolder(base)) {
        (void)LogToFile(L"");
        fprintf(stderr, "%s: no log is written: the machine's application data folder is unknown\n",
                ONDREL_DEPLOY_NAME);
        return;
    }
    (void)LogToGuardedFolder(base, kLogName, kLogFirstLine);
}

// Said once, at the end, for a log refused at the start or on the way.
void ReportLogProblem() {
    const char* problem = LogProblem();
    if (problem[0] != '\0') {
        fprintf(stderr, "%s: no log is written: %s\n", ONDREL_DEPLOY_NAME, problem);
    }
}

// The profile's key name: the last name of its key.
const char* KeyName(const cad_t& profile) {
    const char* name = profile.regKey;
    for (const char* c = profile.regKey; *c != '\0'; ++c) {
        if (*c == '\\') {
            name = c + 1;
        }
    }
    return name;
}

// The profiles the run is about: all that discovery finds, or the one of
// the key name asked for (letter case aside, as the registry names keys).
bool SelectProfiles(const CommandLine& line, Vector<cad_t>& selected) {
    Vector<cad_t> found;
    const int32_t count = EnumerateCadInstallations(found, kCadRelease);
    LogLine("profiles found: %d", static_cast<int>(count));
    for (int32_t i = 0; i < count; ++i) {
        LogProfileFound(found[i]);
        if (line.profile == nullptr || EqualsIgnoringCase(KeyName(found[i]), line.profile)) {
            selected.Add(found[i]);
        }
    }
    if (selected.Count() > 0) {
        return true;
    }
    if (line.profile == nullptr) {
        ReportLine("no ZWCAD " ONDREL_CAD_RELEASE_TEXT " profile with a ZWCAD.exe found");
    } else {
        fprintf(stderr,
                "no ZWCAD " ONDREL_CAD_RELEASE_TEXT
                " profile \"%s\" with a ZWCAD.exe found; found:",
                line.profile);
        for (int32_t i = 0; i < count; ++i) {
            fprintf(stderr, " %s", KeyName(found[i]));
        }
        fprintf(stderr, count == 0 ? " none\n" : "\n");
        LogLine("no ZWCAD " ONDREL_CAD_RELEASE_TEXT " profile \"%s\" with a ZWCAD.exe found",
                line.profile);
    }
    return false;
}

// The suite's missing files named so far: the two runtime folders' files
// and the host's configuration.
class MissingNames {
public:
    // False when `path` was named already.
    bool Add(const char* path) {
        for (size_t i = 0; i < count_; ++i) {
            if (EqualsIgnoringCase(names_[i], path)) {
                return false;
            }
        }
        if (count_ < kCapacity && CopyText(names_[count_], path)) {
            ++count_;
        }
        return true;
    }

private:
    static constexpr size_t kCapacity = 2 * kPreparedFileCapacity;
    char names_[kCapacity][kPathCapacity] = {};
    size_t count_ = 0;
};

// Said alike whichever check finds a file missing.
void ReportIncomplete(const char* missing) {
    ReportLine("the suite is not complete beside this program: missing %s", missing);
}

// Every file a preparation of the profiles would copy is in the suite: an
// incomplete package must not look installed. Each one missing is named,
// once.
bool SuiteHoldsEveryFile(Vector<cad_t>& profiles) {
    MissingNames named;
    bool whole = true;
    for (int32_t i = 0; i < profiles.Count(); ++i) {
        char missing[kPreparedFileCapacity][kPathCapacity];
        const size_t count = MissingSuiteFiles(profiles[i], missing);
        for (size_t m = 0; m < count; ++m) {
            whole = false;
            if (!named.Add(missing[m])) {
                continue;
            }
            ReportIncomplete(missing[m]);
        }
    }
    return whole;
}

// A profile as discovery makes them, for the suite's files alone: which
// files a preparation copies follows from the release.
cad_t AnyProfileOfTheRelease() {
    cad_t profile = {};
    profile.version = kCadRelease;
    profile.subVersion = -1;
    return profile;
}

void RunVerb(const CommandLine& line, RunFindings& findings) {
    // What this program runs as SYSTEM and copies for every user must be
    // out of other users' reach before anything of it is read.
    ChangeRefusal why;
    if (!SuiteLetsOnlyAdministratorsChange(why)) {
        ReportOthersMayChange(why, nullptr);
        findings.othersMayChange = true;
        return;
    }
    char missing[kPathCapacity];
    if (!SuiteIsBesideProgram(missing, sizeof(missing))) {
        ReportIncomplete(missing);
        findings.suiteIncomplete = true;
        return;
    }
    // Every profile's Location comes from the release key: one that others
    // may change refuses the run.
    if (!ReleaseKeyLetsOnlyAdministratorsChange(kCadRelease, why)) {
        ReportOthersMayChange(why, nullptr);
        findings.othersMayChange = true;
        return;
    }
    Vector<cad_t> profiles;
    const bool profilesFound = SelectProfiles(line, profiles);
    // An incomplete suite outranks a missing profile: with none to go by,
    // the files are those a ZWCAD 2018 profile's preparation copies.
    Vector<cad_t> anyProfile;
    if (!profilesFound) {
        anyProfile.Add(AnyProfileOfTheRelease());
    }
    if (line.verb != Verb::Remove && !SuiteHoldsEveryFile(profilesFound ? profiles : anyProfile)) {
        findings.suiteIncomplete = true;
        return;
    }
    if (!profilesFound) {
        findings.profileMissing = true;
        return;
    }
    switch (line.verb) {
        case Verb::Prepare:
            PrepareProfiles(profiles, findings);
            break;
        case Verb::Check:
            CheckProfiles(profiles, findings);
            break;
        case Verb::Remove:
            RemoveFromProfiles(profiles, findings);
            break;
        case Verb::None:
        case Verb::Help:
            break;
    }
}

void ReportCommandLine(const CommandLine& line) {
    fprintf(stderr, "%s: %s%s%s\n\n", ONDREL_DEPLOY_NAME, line.problem,
            line.problemArgument != nullptr ? ": " : "",
            line.problemArgument != nullptr ? line.problemArgument : "");
    WriteUsage(stderr, ONDREL_DEPLOY_NAME);
    LogLine("wrong command line: %s%s%s", line.problem, line.problemArgument != nullptr ? ": " : "",
            line.problemArgument != nullptr ? line.problemArgument : "");
}

}  // namespace

int RunDeployTool(int argc, const char* const* argv) {
    // No system box for a drive without its medium or a missing file:
    // nobody may be there to close it.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    BufferOutput();
    const CommandLine line = ParseCommandLine(argc, argv);
    if (line.verb == Verb::Help) {
        WriteUsage(stdout, ONDREL_DEPLOY_NAME);
        FlushOutput();
        return kExitDone;
    }
    ChooseLog(line);
    const LogScope logScope;
    LogProgramStart(ONDREL_DEPLOY_NAME, ONDREL_FILE_VERSION_TEXT);
    LogWideText("command line: ", GetCommandLineW());
    RunFindings findings;
    if (line.verb == Verb::None) {
        ReportCommandLine(line);
        findings.badCommandLine = true;
    } else {
        RunVerb(line, findings);
    }
    const int code = ExitCodeFor(findings);
    LogLine("exit code %d", code);
    ReportLogProblem();
    FlushOutput();
    return code;
}
