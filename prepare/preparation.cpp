#include "prepare/preparation.h"

#include <windows.h>

#include "common/log.h"
#include "common/paths.h"
#include "common/suite_files.h"
#include "common/text.h"
#include "prepare/config_record.h"
#include "prepare/folder_lock.h"
#include "prepare/loader_registration.h"
#include "prepare/step_failures.h"
#include "prepare/suite_trust.h"

namespace {

// The one entry the suite registers: its menu module.
const app_t kMenu = {ONDREL_SUITE_NAME " (Menu)", kMenuModuleName};

// Releases 15.2 and later and 16.0 run the older .NET runtime: their files
// come from their own folder, and the host's configuration is not touched.
bool UsesOlderRuntime(const cad_t& profile) {
    return (profile.version == 15 && profile.subVersion >= 2) ||
           (profile.version == 16 && profile.subVersion == 0);
}

const char* RuntimeFolderOf(const cad_t& profile) {
    return UsesOlderRuntime(profile) ? kOlderRuntimeFolder : kRuntimeFolder;
}

// Every path the preparation of `record` builds, on the launcher's side and
// in its CAD folder (temporary names included), fits its buffer. Checked
// before anything is done: one that does not fit would leave some files
// copied and the rest not, a profile that no repair can make ready.
bool PreparationPathsFit(const cad_t& record) {
    char launcherFolder[kPathCapacity];
    if (!GetModuleDir(launcherFolder)) {
        LogLine("  the launcher's own folder cannot be named; nothing done");
        return false;
    }
    if (!SourcePathsFit(launcherFolder, RuntimeFolderOf(record), !UsesOlderRuntime(record))) {
        LogLine("  the paths of the add-on's files from %s do not fit %u characters; nothing done",
                launcherFolder, static_cast<unsigned>(kPathCapacity - 1));
        return false;
    }
    if (!DestinationPathsFit(record.location)) {
        LogLine("  the paths of the add-on's files in %s do not fit %u characters; nothing done",
                record.location, static_cast<unsigned>(kPathCapacity - 1));
        return false;
    }
    return true;
}

// The files a preparation of `profile` handles, in its order: the runtime
// files (SyncRuntimeFiles), then the host's configuration where it is
// handled at all (SyncHostConfig), which an existing copy keeps.
size_t PreparedFiles(const cad_t& profile, PreparedFile (&files)[kPreparedFileCapacity]) {
    return PreparedFiles(RuntimeFolderOf(profile), !UsesOlderRuntime(profile), files);
}

// The registration step. The launcher first asks the user's copy of the
// profile, which ZWCAD reads first; the machine's entry is read before it
// is written either way.
bool Register(const cad_t& profile, EntryLookup lookup) {
    if (lookup == EntryLookup::UserCopyFirst &&
        IsLoaderRegistered(profile.regKey, profile.appsParent, profile.use64View, kMenu)) {
        return true;
    }
    return RegisterLoader(profile.regKey, profile.appsParent, profile.use64View, kMenu);
}

// The suite's folder `folder` as the program finds it; false, and the step
// failed, when its path does not fit.
bool ProgramSourceFolder(const char* folder, char (&source)[kPathCapacity]) {
    if (SuiteSourceFolder(folder, source)) {
        return true;
    }
    StepFailed(ERROR_SUCCESS,
               "  runtime files: the program's folder joined with %s does not fit %u characters",
               folder, static_cast<unsigned>(kPathCapacity - 1));
    return false;
}

// The deployment tool's handling of the host's configuration: the suite's
// earlier copy is replaced as well.
bool SyncSuiteHostConfig(const char* cadLocation) {
    char source[kPathCapacity];
    if (!ProgramSourceFolder(kRuntimeFolder, source)) {
        return false;
    }
    return SyncHostConfigFile(cadLocation, source, EarlierHostConfig::Replace);
}

// The runtime files and the host's configuration; both steps run.
bool Synchronise(const cad_t& profile, Freshness freshness) {
    PreparedFile files[kPreparedFileCapacity];
    const size_t count = PreparedFiles(profile, files);
    bool all = SyncRuntimeFiles(profile.location, RuntimeFolderOf(profile), freshness);
    for (size_t i = 0; i < count; ++i) {
        if (files[i].hostConfig) {
            all = (freshness == Freshness::SameBytes ? SyncSuiteHostConfig(profile.location)
                                                     : SyncHostConfig(profile.location)) &&
                  all;
        }
    }
    return all;
}

// What a check finds of one file: whether the tool's preparation would copy it.
bool ToolWouldCopy(const cad_t& profile, const PreparedFile& file, const char* source) {
    if (file.hostConfig) {
        const HostConfigCopy copy = HostConfigCopyIn(profile.location, source);
        return copy == HostConfigCopy::Missing || copy == HostConfigCopy::SuitesEarlier ||
               copy == HostConfigCopy::Unreadable;
    }
    return FileCopyNeed(profile.location, source, file.name, file.replaceStale,
                        Freshness::SameBytes) != CopyNeed::None;
}

}  // namespace

bool PrepareProfile(const cad_t& profile, EntryLookup lookup, Freshness freshness) {
    // What goes wrong below is logged by the step it happens in, under this.
    LogLine("preparing \"%s\"", profile.name);
    // A preparation either can do all of its work or touches nothing.
    if (!PreparationPathsFit(profile)) {
        LogLine("\"%s\" is not ready", profile.name);
        return false;
    }
    // Nothing in place is waited for: the lock comes with the first write.
    FolderLockAtFirstWrite lock(profile.location);
    // Files first, the entry last: ZWCAD loads the menu module as soon as
    // the entry is there, so no interruption may leave it without its
    // files. An entry already there is left as it is.
    const bool synchronised = Synchronise(profile, freshness);
    if (!synchronised) {
        LogLine("  registration: not looked at, as the files are not all in place");
    }
    const bool ready = synchronised && Register(profile, lookup);
    LogLine(ready ? "\"%s\" is ready" : "\"%s\" is not ready", profile.name);
    return ready;
}

void CheckProfile(const cad_t& profile, Readiness& found) {
    found = Readiness();
    // Paths a start could not handle leave it nothing it can do: not ready.
    found.pathsFit = PreparationPathsFit(profile);
    found.entryCurrent =
        MachineEntryIsCurrent(profile.regKey, profile.appsParent, profile.use64View, kMenu);
    PreparedFile files[kPreparedFileCapacity];
    const size_t count = PreparedFiles(profile, files);
    for (size_t i = 0; i < count; ++i) {
        char source[kPathCapacity];
        if (!SuiteSourceFolder(files[i].folder, source) ||
            ToolWouldCopy(profile, files[i], source)) {
            found.filesToCopy[found.fileCount++] = files[i].name;
        }
    }
    LogLine("checked \"%s\": paths %s, entry %s, %u file(s) to copy", profile.name,
            found.pathsFit ? "fit" : "do not fit",
            found.entryCurrent ? "current" : "missing or not current",
            static_cast<unsigned>(found.fileCount));
}

bool RemoveFromProfile(const cad_t& profile, Removal& done) {
    done = Removal();
    LogLine("removing the suite from \"%s\"", profile.name);
    if (!PreparationPathsFit(profile)) {
        return false;
    }
    const FolderLock lock(profile.location);
    LogLockNotHeld(lock, profile.location);
    bool ok = true;
    switch (RemoveLoader(profile.regKey, profile.appsParent, profile.use64View, kMenu)) {
        case EntryRemoval::Removed:
            done.entryRemoved = true;
            break;
        case EntryRemoval::KeptOther:
            done.entryKept = true;
            break;
        case EntryRemoval::NotThere:
            break;
        case EntryRemoval::Failed:
            ok = false;
            break;
    }
    PreparedFile files[kPreparedFileCapacity];
    const size_t count = PreparedFiles(profile, files);
    for (size_t i = 0; i < count; ++i) {
        char source[kPathCapacity];
        if (!ProgramSourceFolder(files[i].folder, source)) {
            ok = false;
            continue;
        }
        switch (files[i].hostConfig ? RemoveHostConfigCopy(profile.location, source)
                                    : RemoveSuiteCopy(profile.location, source, files[i].name)) {
            case CopyRemoval::Removed:
                ++done.filesRemoved;
                break;
            case CopyRemoval::KeptDiffers:
                done.filesKept[done.keptCount++] = files[i].name;
                break;
            case CopyRemoval::NotThere:
                break;
            case CopyRemoval::Failed:
                ok = false;
                break;
        }
    }
    LogLine(ok ? "removed the suite from \"%s\"" : "could not remove all of the suite from \"%s\"",
            profile.name);
    return ok;
}

size_t MissingSuiteFiles(const cad_t& profile,
                         char (&missing)[kPreparedFileCapacity][kPathCapacity]) {
    PreparedFile files[kPreparedFileCapacity];
    const size_t count = PreparedFiles(profile, files);
    size_t found = 0;
    for (size_t i = 0; i < count; ++i) {
        char folder[kPathCapacity];
        if (!SuiteSourceFolder(files[i].folder, folder) ||
            !FileInFolder(folder, files[i].name, missing[found])) {
            // A path that does not fit names the file alone.
            missing[found][0] = '\0';
            if (CopyText(missing[found], files[i].name)) {
                ++found;
            }
            continue;
        }
        const DWORD attributes = GetFileAttributesA(missing[found]);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            ++found;
        }
    }
    return found;
}

bool SuiteIsBesideProgram(char* missing, size_t capacity) {
    // The launcher's own rule for a folder its files can be found from.
    char folder[kPathCapacity];
    char module[kPathCapacity];
    char runtime[kPathCapacity];
    if (!GetModuleDir(folder) || ProblemOfLauncherFolder(folder) != LauncherFolderProblem::None ||
        !ModulePathToRegister(kMenu, module) || !SuiteSourceFolder(kRuntimeFolder, runtime)) {
        (void)CopyText(missing, capacity,
                       "a folder this program can name whole, short enough for the suite's files");
        return false;
    }
    const DWORD moduleAttributes = GetFileAttributesA(module);
    if (moduleAttributes == INVALID_FILE_ATTRIBUTES ||
        (moduleAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        (void)CopyText(missing, capacity, module);
        return false;
    }
    const DWORD runtimeAttributes = GetFileAttributesA(runtime);
    if (runtimeAttributes == INVALID_FILE_ATTRIBUTES ||
        (runtimeAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        (void)CopyText(missing, capacity, runtime);
        return false;
    }
    return true;
}

bool ProfileKeysLetOnlyAdministratorsChange(const cad_t& profile, ChangeRefusal& why) {
    return ReleaseKeyLetsOnlyAdministratorsChange(profile.version, why) &&
           MachineEntryKeysPass(profile.regKey, profile.appsParent, profile.use64View, kMenu, why);
}
