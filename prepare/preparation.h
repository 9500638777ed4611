#pragma once
// Making one profile ready, checking it and taking the suite out of it: the
// same steps, names and lock for the launcher and the deployment tool, so
// that what the tool prepares is what a launcher's start finds ready.

#include <cstddef>

#include "common/admin_only.h"
#include "common/suite_files.h"
#include "hosts/cad_t.h"
#include "prepare/file_sync.h"

// Where a preparation first looks for the add-on's entry.
enum class EntryLookup {
    // The launcher: the current user's copy of the profile first; the
    // machine's entry is written only when that copy does not list it.
    UserCopyFirst,
    // The deployment tool: the machine's entry alone, which every user's
    // start relies on.
    MachineOnly,
};

// Brings the runtime files and the host's configuration into the profile's
// CAD folder and then, only when every file is in place, registers the
// add-on machine-wide (read first, written only when it differs), while
// holding that folder's lock (a launcher that comes meanwhile waits). Every
// file is tried whatever the one before it found. True when every step
// succeeded. With Freshness::SameBytes (the deployment tool) a copy is
// current only with the suite's bytes, and the host's configuration that is
// the suite's earlier version is replaced too.
[[nodiscard]] bool PrepareProfile(const cad_t& profile, EntryLookup lookup,
                                  Freshness freshness = Freshness::AtLeastAsNew);

// What a check of one profile found.
struct Readiness {
    bool pathsFit = false;      // every path a start builds fits its buffer
    bool entryCurrent = false;  // the machine's entry holds what a start would write
    // The files a start would copy (or could not handle: a path too long),
    // by name, in the order a preparation handles them.
    const char* filesToCopy[kPreparedFileCapacity] = {};
    size_t fileCount = 0;

    [[nodiscard]] bool ready() const { return pathsFit && entryCurrent && fileCount == 0; }
};

// Whether the deployment tool's preparation would find nothing to write in
// this profile, decided by the very tests it acts on (MachineEntryIsCurrent,
// FileCopyNeed by the suite's bytes, HostConfigCopyIn), over the same paths,
// which must all fit as a preparation requires. A launcher's start then
// finds nothing to write either: the copies are newer than the suite's
// files. Reads only: no key is created, no file written, no lock taken.
//
// The user's own copy of the profile (HKEY_CURRENT_USER), which a start
// looks at first, is not looked at: the tool runs as an administrator or as
// SYSTEM, whose HKEY_CURRENT_USER is not the users'. The machine's entry is
// what every user's start relies on.
void CheckProfile(const cad_t& profile, Readiness& found);

// What a removal from one profile did.
struct Removal {
    bool entryRemoved = false;  // the entry named this suite and went
    bool entryKept = false;     // the entry names another copy of the suite
    size_t filesRemoved = 0;
    // Files kept because they are not this suite's copies, by name.
    const char* filesKept[kPreparedFileCapacity] = {};
    size_t keptCount = 0;
};

// Takes the suite out of the profile, under the CAD folder's lock: the
// machine's entry where it names this suite's module (RemoveLoader), the
// copies of the runtime files where they are byte for byte the suite's
// (RemoveSuiteCopy), and the host's configuration where it is a version the
// suite recorded writing (RemoveHostConfigCopy), with what interrupted
// copies left beside them. True when nothing failed; running it again
// finds nothing and succeeds.
[[nodiscard]] bool RemoveFromProfile(const cad_t& profile, Removal& done);

// The suite is whole beside the running program: a folder the launcher
// could work from (ProblemOfLauncherFolder), the menu module ("Menu7.dll",
// a file) and the "..\dotnet" folder. False, with what is missing in
// `missing`, otherwise.
[[nodiscard]] bool SuiteIsBesideProgram(char* missing, size_t capacity);

// The suite's files that a preparation of `profile` would copy and that are
// not there as files (the runtime folder it uses, and the host's
// configuration where it is handled): their paths in `missing`, in the
// order a preparation handles them; the count. A preparation itself takes
// a missing one for nothing to copy, as a start must; the deployment tool
// refuses to prepare from such a suite.
size_t MissingSuiteFiles(const cad_t& profile,
                         char (&missing)[kPreparedFileCapacity][kPathCapacity]);

// The profile's keys a preparation reads and writes: the release key, the
// profile key, the keys down to "Applications" and the add-on's entry, each
// opened itself (a registry link fails) and judged by the rule in registry
// rights. A refusal stands for the rest of the process.
[[nodiscard]] bool ProfileKeysLetOnlyAdministratorsChange(const cad_t& profile, ChangeRefusal& why);
