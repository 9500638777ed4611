/*
 * Runs one verb over the chosen profiles in turn and sorts what goes wrong into messages and
 * findings. Each profile must first pass the rule on who may change its folder, files and keys;
 * one that fails is reported and skipped, and the loop goes on. The step then runs, and each kind
 * of failure it met sets a flag in the RunFindings that all profiles share. Flags are set here but
 * not cleared, so a later success cannot hide an earlier failure. Both output streams are
 * buffered, so the loops flush between profiles to keep their lines in order.
 */
#include "deploy/verbs.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "deploy/command_line.h"
#include "common/log.h"
#include "common/suite_names.h"
#include "common/text.h"
#include "deploy/output.h"
#include "prepare/preparation.h"
#include "prepare/step_failures.h"
#include "prepare/suite_trust.h"

namespace {

// The files another program holds, named, and what a retry needs.
void ReportFilesInUse(const cad_t& profile, const StepFailures& failures, Verb verb) {
    fprintf(stderr, "%s: in use by another program (is ZWCAD running?): ", profile.name);
    for (size_t i = 0; i < failures.heldCount(); ++i) {
        fprintf(stderr, "%s%s", i > 0 ? ", " : "", failures.held(i));
    }
    // The finding can be set with no file name recorded; the sentence still needs a subject.
    if (failures.heldCount() == 0) {
        fprintf(stderr, "a file");
    }
    fprintf(stderr, verb == Verb::Remove ? "; kept for now: retry after ZWCAD has ended to finish\n"
                                         : "; retry after ZWCAD has ended\n");
}

// The first failure that neither rights nor a retry mend, with its file.
void ReportOtherFailure(const cad_t& profile, const StepFailures& failures) {
    fprintf(stderr, "%s: a step failed", profile.name);
    if (failures.otherPath()[0] != '\0') {
        fprintf(stderr, ": %s", failures.otherPath());
    }
    char text[512];
    // A recorded text wins over the error number. Without one, a number other than 0 is looked up
    // in the system's messages; if that fails too, the line simply goes on to the pointer to the
    // log.
    if (failures.otherText() != nullptr) {
        fprintf(stderr, ": %s", failures.otherText());
    } else if (failures.otherError() != 0 &&
               FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                  FORMAT_MESSAGE_MAX_WIDTH_MASK,
                              nullptr, failures.otherError(), 0, text, sizeof(text), nullptr) > 0) {
        // No space before the bracket: FORMAT_MESSAGE_MAX_WIDTH_MASK turns the message's closing
        // line break into a space. Error 112 reads "There is not enough space on the disk. (error
        // 112)".
        fprintf(stderr, ": %s(error %lu)", text, failures.otherError());
    }
    fprintf(stderr, "; the log says more\n");
}

}  // namespace

// The tests are independent, not a chain: one profile can set several findings and print a line
// for each. Which of them decides the exit code is left to the order of kExitCodes, so a profile
// with both a refusal and a file in use ends the run with 6, not 1618.
void ReportFailure(const cad_t& profile, const StepFailures& failures, Verb verb,
                   RunFindings& findings) {
    if (failures.accessDenied()) {
        findings.accessDenied = true;
        fprintf(stderr, "%s: access denied: run as administrator\n", profile.name);
    }
    if (failures.refused()) {
        findings.othersMayChange = true;
        ReportOthersMayChange(failures.refusal(), &profile);
    }
    if (failures.untrustedSource()) {
        findings.othersMayChange = true;
        fprintf(stderr, "%s: a runtime file is a link or has a second name: not copied\n",
                profile.name);
    }
    if (failures.fileInUse()) {
        findings.fileInUse = true;
        ReportFilesInUse(profile, failures, verb);
    }
    // A step that failed without recording why counts as another failure. Otherwise no finding
    // would be set, and the run could end with exit code 0 although the profile was not done.
    if (failures.other() || !failures.any()) {
        findings.failed = true;
        ReportOtherFailure(profile, failures);
    }
}

namespace {

// The icacls line that gives a file or folder back to administrators: its
// owner, or its permissions without what it inherits.
bool MendingCommand(const ChangeRefusal& why, const char* path, char (&out)[kLogLineCapacity]) {
    // The accounts are given as SIDs because their names differ with the language of Windows: 544
    // is Administrators, 545 Users, S-1-5-18 SYSTEM. /T takes in what the folder holds, and /C
    // goes on past a file that fails.
    if (why.kind == RefusalKind::Owner) {
        return FormatText(out, sizeof(out), "icacls \"%s\" /setowner *S-1-5-32-544 /T /C", path);
    }
    // (OI)(CI) passes an entry on to the files and folders inside, so it only makes sense on a
    // folder. A folder gets *S-1-5-18:(OI)(CI)F, a file *S-1-5-18:F.
    const char* inherit = why.object == RefusedObject::Folder ? "(OI)(CI)" : "";
    return FormatText(out, sizeof(out),
                      "icacls \"%s\" /inheritance:r /grant:r *S-1-5-18:%sF *S-1-5-32-544:%sF "
                      "*S-1-5-32-545:%sRX",
                      path, inherit, inherit, inherit);
}

// How to mend it, in one line, from what about it fails: a link or a second
// name is replaced, a root's rights or a key's are named, other permissions
// are given back to administrators.
void Mending(const ChangeRefusal& why, const char* path, char (&out)[kLogLineCapacity]) {
    char command[kLogLineCapacity];
    bool made = false;
    // The order of the cases matters. Keys come first, as the later advice is for files and
    // folders, and a link among keys needs its own words. Both root cases come before
    // MendingCommand, so that nobody is told to strip the inherited permissions or reset the owner
    // of a whole root.
    if (why.object == RefusedObject::Key) {
        made = why.kind == RefusalKind::Link
                   ? FormatText(out, sizeof(out),
                                "as an administrator, delete the registry link %s; the "
                                "profile's installer makes the key again",
                                path)
                   : FormatText(out, sizeof(out),
                                "as an administrator, give %s back to administrators (regedit, "
                                "Permissions: owner Administrators, Full Control for SYSTEM and "
                                "Administrators, Read for Users, no other entry)",
                                path);
    } else if (why.kind == RefusalKind::RootLocation) {
        made = FormatText(out, sizeof(out),
                          "install ZWCAD in a folder of its own, not in the root %s", path);
    } else if (why.object == RefusedObject::Root) {
        made = FormatText(out, sizeof(out),
                          "as an administrator, take from other accounts the rights to delete "
                          "what %s holds, to delete it and to change its permissions or owner "
                          "(icacls \"%s\" lists them)",
                          path, path);
    } else if (why.kind == RefusalKind::Link) {
        made = FormatText(out, sizeof(out), "replace %s by a folder or file of its own", path);
    } else if (why.kind == RefusalKind::SecondName) {
        made = FormatText(out, sizeof(out), "replace %s by a copy with one name", path);
    } else if (MendingCommand(why, path, command)) {
        made = FormatText(out, sizeof(out), "as an administrator, run: %s", command);
    }
    // Reached with nothing made when a FormatText call returned false, in MendingCommand or here.
    // The caller prints the text in any case, so it must hold something.
    if (!made) {
        (void)CopyText(out, "as an administrator, correct its permissions");
    }
}

// "a.dll, b.dll" on `out`.
void PrintNames(FILE* out, const char* const* names, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        fprintf(out, "%s%s", i > 0 ? ", " : "", names[i]);
    }
}

// A profile any part of whose preparation others may change (its ZWCAD
// folder and files, its keys) is left untouched: the launcher's own
// composition of what a privileged preparation uses.
bool CadFolderPasses(const cad_t& profile, RunFindings& findings) {
    // Filled in for the report when the check says no. The finding is set here, so callers only
    // have to skip the profile and, for check, remember that not all are ready.
    ChangeRefusal why;
    if (PrivilegedPreparationMayUse(profile, why)) {
        return true;
    }
    ReportOthersMayChange(why, &profile);
    findings.othersMayChange = true;
    return false;
}

}  // namespace

void PrepareProfiles(Vector<cad_t>& profiles, RunFindings& findings) {
    for (int32_t i = 0; i < profiles.Count(); ++i) {
        const cad_t& profile = profiles[i];
        if (!CadFolderPasses(profile, findings)) {
            // The reason is already on standard error; this keeps standard output at one line for
            // each profile, skipped ones included.
            printf("%s: not prepared\n", profile.name);
            FlushOutput();
            continue;
        }
        // Made anew for each profile, before the step, and read once the step has returned. The
        // step does not take it as an argument, so keep the declaration ahead of the call.
        StepFailures failures;
        // A key or file refused on the way (the record of what the suite
        // wrote, say) leaves the profile not prepared, even where the step
        // that met it could go on without it.
        if (PrepareProfile(profile, EntryLookup::MachineOnly, Freshness::SameBytes) &&
            !failures.refused()) {
            printf("%s: prepared (%s)\n", profile.name, profile.location);
        } else {
            printf("%s: not prepared\n", profile.name);
            ReportFailure(profile, failures, Verb::Prepare, findings);
        }
        FlushOutput();
    }
}

void CheckProfiles(Vector<cad_t>& profiles, RunFindings& findings) {
    // Holds back the "ready" lines until every profile has been looked at. With no profiles it
    // would stay true and the verb would succeed silently; RunVerb returns before this when none
    // was selected.
    bool allReady = true;
    for (int32_t i = 0; i < profiles.Count(); ++i) {
        const cad_t& profile = profiles[i];
        if (!CadFolderPasses(profile, findings)) {
            allReady = false;
            FlushOutput();
            continue;
        }
        Readiness found;
        StepFailures failures;
        CheckProfile(profile, found);
        // After a refusal, what CheckProfile put in found is not used: the profile counts as not
        // ready whatever it says.
        if (failures.refused()) {
            allReady = false;
            ReportFailure(profile, failures, Verb::Check, findings);
            FlushOutput();
            continue;
        }
        // Nothing is printed yet, because a later profile may still turn out not ready, and then
        // standard output has to stay empty.
        if (found.ready()) {
            continue;
        }
        allReady = false;
        fprintf(stderr, "%s: not ready:", profile.name);
        // The reasons do not exclude each other; each adds its part to the same line, which ends
        // only after the last. A profile with an old entry and two files to copy names both
        // problems.
        if (!found.pathsFit) {
            fprintf(stderr,
                    " a path of the suite's files, from this program's folder or in %s,"
                    " is too long;",
                    profile.location);
        }
        if (!found.entryCurrent) {
            fprintf(stderr, " the machine's application entry is missing or not this suite's;");
        }
        if (found.fileCount > 0) {
            fprintf(stderr, " to copy into %s: ", profile.location);
            PrintNames(stderr, found.filesToCopy, found.fileCount);
        }
        fprintf(stderr, "\n");
        FlushOutput();
    }
    if (!allReady) {
        // Exit 0 with output is what a deployment system takes for
        // "installed": a machine that is not ready prints nothing here.
        findings.failed = true;
        return;
    }
    // A second pass, reached only when the first found every profile ready. It needs no flush of
    // its own, as RunDeployTool flushes at the end of the run.
    for (int32_t i = 0; i < profiles.Count(); ++i) {
        printf("%s: ready (%s)\n", profiles[i].name, profiles[i].location);
    }
}

void RemoveFromProfiles(Vector<cad_t>& profiles, RunFindings& findings) {
    for (int32_t i = 0; i < profiles.Count(); ++i) {
        const cad_t& profile = profiles[i];
        if (!CadFolderPasses(profile, findings)) {
            printf("%s: not removed\n", profile.name);
            FlushOutput();
            continue;
        }
        StepFailures failures;
        Removal done;
        const bool ok = RemoveFromProfile(profile, done);
        // Printed whether or not the removal succeeded, so that a partial one still shows the
        // entry's state and how many files went.
        printf("%s: %s; entry %s; %u file(s) deleted from %s", profile.name,
               ok ? "removed" : "not all removed",
               done.entryRemoved ? "deleted"
               : done.entryKept  ? "kept (it names another copy of the suite)"
                                 : "not there",
               static_cast<unsigned>(done.filesRemoved), profile.location);
        // Files kept because they are not the suite's copies are only named; by themselves they
        // set no finding and leave the exit code alone.
        if (done.keptCount > 0) {
            printf("; kept, not this suite's copies: ");
            PrintNames(stdout, done.filesKept, done.keptCount);
        }
        printf("\n");
        // A refusal counts even when RemoveFromProfile returned true: ok alone would let the run
        // end with 0, while refused() makes it end with 6.
        if (!ok || failures.refused()) {
            ReportFailure(profile, failures, Verb::Remove, findings);
        }
        FlushOutput();
    }
}

void ReportOthersMayChange(const ChangeRefusal& why, const cad_t* profile) {
    char what[kLogLineCapacity];
    char path[kLogLineCapacity];
    char mend[kLogLineCapacity];
    if (!DescribeRefusal(why, what, sizeof(what))) {
        (void)CopyText(what, why.what);
    }
    // The length -1 converts the closing null as well. The call returns 0 on failure, for instance
    // when the path does not fit, and the buffer may then lack an end, so it is made an empty
    // string.
    if (WideCharToMultiByte(CP_ACP, 0, why.path, -1, path, sizeof(path), nullptr, nullptr) <= 0) {
        path[0] = '\0';
    }
    Mending(why, path, mend);
    // The release key is read before any profile is known, so there is no name to print. It has
    // its own wording because installing the suite elsewhere, the advice of the next case, would
    // not mend a key.
    if (profile == nullptr && why.object == RefusedObject::Key) {
        fprintf(stderr,
                "only administrators may change the key every ZWCAD " ONDREL_CAD_RELEASE_TEXT
                " profile is read from, "
                "but %s\n  to mend it: %s\n",
                what, mend);
        LogLine("only administrators may change the key every profile is read from, but %s", what);
    } else if (profile == nullptr) {
        ReportLine("only administrators may change what this program runs and copies, but %s",
                   what);
        fprintf(stderr,
                "  to mend it: install the suite under Program Files"
                " (C:\\Program Files\\" ONDREL_MAKER_NAME "\\" ONDREL_SUITE_NAME "), or %s\n",
                mend);
    } else {
        // With a profile, the refused object may be one of its keys or something in its ZWCAD
        // folder; the same part goes to standard error and to the log.
        const char* part = why.object == RefusedObject::Key ? "the profile's registry keys"
                                                            : "ZWCAD's folder and files";
        fprintf(stderr,
                "%s: left untouched: only administrators may change %s, but %s\n"
                "  to mend it: %s\n",
                profile->name, part, what, mend);
        LogLine("\"%s\" left untouched: only administrators may change %s, but %s", profile->name,
                part, what);
    }
    // Shared by all three cases: standard error got the advice along with the message, while the
    // log has so far received only the reason.
    LogLine("  to mend it: %s", mend);
}
