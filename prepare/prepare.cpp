#include "common/log.h"
#include "common/paths.h"
#include "common/suite_files.h"
#include "hosts/cad_t.h"
#include "prepare/file_sync.h"
#include "prepare/folder_lock.h"
#include "prepare/loader_registration.h"

namespace {

// Releases 15.2 and later and 16.0 run the older .NET runtime: their files
// come from their own folder, and the host's configuration is not touched.
bool UsesOlderRuntime(int32_t version, int32_t subVersion) {
    return (version == 15 && subVersion >= 2) || (version == 16 && subVersion == 0);
}

// Every path the preparation of `record` builds, on the launcher's side and
// in its CAD folder (temporary names included), fits its buffer. Checked
// before anything is done: one that does not fit would leave some files
// copied and the rest not, a profile that no repair can make ready.
bool PreparationPathsFit(const cad_t& record) {
    const bool older = UsesOlderRuntime(record.version, record.subVersion);
    char launcherFolder[kPathCapacity];
    if (!GetModuleDir(launcherFolder)) {
        LogLine("  the launcher's own folder cannot be named; nothing done");
        return false;
    }
    if (!SourcePathsFit(launcherFolder, older ? kOlderRuntimeFolder : kRuntimeFolder, !older)) {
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

}  // namespace

bool cad_t::Prepare() {
    const app_t menu = {"Ondrel v7 (Menu)", "Menu7"};
    // What goes wrong below is logged by the step it happens in, under this.
    LogLine("preparing \"%s\"", name);
    if (!PreparationPathsFit(*this)) {
        ready = false;
        LogLine("\"%s\" is not ready", name);
        return ready;
    }
    // Another launcher preparing this folder right now is waited for; it
    // then leaves nothing to do here. Without the lock (the wait ran out)
    // the preparation goes ahead all the same.
    FolderLock lock(location);
    if (!lock.held()) {
        LogLine("  another launcher kept %s to itself too long; going ahead alongside it",
                location);
    }
    ready = true;
    // Every step runs whatever the one before it found; any failure leaves
    // the profile not ready.
    if (!IsLoaderRegistered(regKey, appsParent, use64View, menu) &&
        !RegisterLoader(regKey, appsParent, use64View, menu)) {
        ready = false;
    }
    bool synchronised;
    if (UsesOlderRuntime(version, subVersion)) {
        synchronised = SyncRuntimeFiles(location, "..\\dotnet1.1");
    } else {
        if (!SyncRuntimeFiles(location, "..\\dotnet")) {
            ready = false;
        }
        synchronised = SyncHostConfig(location);
    }
    if (!synchronised) {
        ready = false;
    }
    LogLine(ready ? "\"%s\" is ready" : "\"%s\" is not ready", name);
    return ready;
}
