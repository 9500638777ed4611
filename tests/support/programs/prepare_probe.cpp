// Runs one preparation step in a process of its own and reports its result
// as the exit code: 10 for true, 20 for false, 2 for a command it does not
// know. Tests start it as a standard user, from a folder of their choosing
// (the launcher's folder is the folder of this executable), or where a
// faulty step could hang.
//
//   prepare_probe register   <regKey> <appsParent> <use64View 0|1>
//   prepare_probe registered <regKey> <appsParent> <use64View 0|1>
//   prepare_probe sync       <destFolder> <srcFolder> <fileName> <replaceStale 0|1>
//   prepare_probe runtime    <cadLocation> <runtimeFolder>
//   prepare_probe hostconfig <cadLocation>
//   prepare_probe moduledir  <reportFile>
//   prepare_probe prepare    <cadLocation> <regKey> <version> <subVersion>
//   prepare_probe lock       <cadFolder> <holdMs> <signalFile>
//   prepare_probe lockorder  <cadFolder> <folder>
// "lock" takes the preparation lock of <cadFolder> (waiting for it as a
// preparation would), creates <signalFile> once it holds it, keeps it for
// <holdMs> and reports whether it was held. A test that ends the probe
// while it holds the lock leaves it abandoned, as a launcher killed
// mid-way does.
// "prepare" runs the whole preparation of a profile record with these
// fields, as discovery would fill them for a ZWCAD 2018 profile.
// "lockorder" shows the order of events around the wait: it creates
// <folder>\waiting, then takes the lock of <cadFolder> as "lock" does, then
// writes <folder>\held, "after" when <folder>\released was there by then and
// "before" when not. It keeps the lock until <folder>\let go appears (at
// most a minute) and reports whether it was held.
// "moduledir" reports GetModuleDir's result as the exit code and writes what
// the launcher would know of its folder into the report, one "name=value"
// line each: dir (the result), fits (ModuleNameFitsCodePage) and shown
// (GetModuleDirForDisplay's text).
#include <windows.h>

#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/paths.h"
#include "hosts/cad_t.h"
#include "prepare/file_sync.h"
#include "prepare/folder_lock.h"
#include "prepare/loader_registration.h"
#include "tests/support/suite_facts.h"
#include "tests/support/wait.h"

namespace {

int Report(bool result) {
    return result ? 10 : 20;
}

int HoldLock(const char* cadFolder, const char* holdMs, const char* signalPath) {
    FolderLock lock(cadFolder);
    FILE* signal = fopen(signalPath, "wb");
    if (signal == nullptr) {
        return 3;
    }
    fclose(signal);
    Sleep(static_cast<DWORD>(strtoul(holdMs, nullptr, 10)));
    return Report(lock.held());
}

// Written under another name and then renamed, so that a test that sees
// the mark sees its whole text.
bool CreateMark(const std::string& path, const char* text) {
    const std::string partial = path + "~";
    FILE* mark = fopen(partial.c_str(), "wb");
    if (mark == nullptr) {
        return false;
    }
    bool written = fputs(text, mark) >= 0;
    return fclose(mark) == 0 && written && MoveFileA(partial.c_str(), path.c_str());
}

int HoldLockInOrder(const char* cadFolder, const std::string& folder) {
    if (!CreateMark(folder + "\\waiting", "")) {
        return 3;
    }
    FolderLock lock(cadFolder);
    bool afterRelease = _access((folder + "\\released").c_str(), 0) == 0;
    if (!CreateMark(folder + "\\held", afterRelease ? "after" : "before")) {
        return 3;
    }
    const std::string letGo = folder + "\\let go";
    (void)testwait::WaitUntil([&] { return _access(letGo.c_str(), 0) == 0; }, 60000, 10);
    return Report(lock.held());
}

int ReportModuleDir(const char* reportPath) {
    char folder[kPathCapacity];
    bool found = GetModuleDir(folder);
    char shown[1024];
    if (!GetModuleDirForDisplay(shown, sizeof(shown))) {
        shown[0] = '\0';
    }
    FILE* report = fopen(reportPath, "wb");
    if (report == nullptr) {
        return 3;
    }
    fprintf(report, "dir=%d\nfits=%d\nshown=%s\n", found ? 1 : 0, ModuleNameFitsCodePage() ? 1 : 0,
            shown);
    fclose(report);
    return Report(found);
}

bool Flag(const char* text) {
    return strcmp(text, "1") == 0;
}

int PrepareRecord(const char* location, const char* regKey, const char* version,
                  const char* subVersion) {
    cad_t record;
    memset(&record, 0, sizeof(record));
    record.version = atoi(version);
    record.subVersion = atoi(subVersion);
    if (strlen(location) >= sizeof(record.location) || strlen(regKey) >= sizeof(record.regKey)) {
        return 3;
    }
    strcpy(record.location, location);
    strcpy(record.regKey, regKey);
    strcpy(record.name, "probe");
    return Report(record.Prepare());
}

}  // namespace

int main(int argc, char** argv) {
    const app_t menu = {suitefacts::kEntryName, "Menu7"};
    if (argc < 2) {
        return 2;
    }
    const char* command = argv[1];
    if (strcmp(command, "register") == 0 && argc == 5) {
        return Report(RegisterLoader(argv[2], argv[3], Flag(argv[4]), menu));
    }
    if (strcmp(command, "registered") == 0 && argc == 5) {
        return Report(IsLoaderRegistered(argv[2], argv[3], Flag(argv[4]), menu));
    }
    if (strcmp(command, "sync") == 0 && argc == 6) {
        return Report(SyncFile(argv[2], argv[3], argv[4], Flag(argv[5])));
    }
    if (strcmp(command, "runtime") == 0 && argc == 4) {
        return Report(SyncRuntimeFiles(argv[2], argv[3]));
    }
    if (strcmp(command, "hostconfig") == 0 && argc == 3) {
        return Report(SyncHostConfig(argv[2]));
    }
    if (strcmp(command, "lock") == 0 && argc == 5) {
        return HoldLock(argv[2], argv[3], argv[4]);
    }
    if (strcmp(command, "prepare") == 0 && argc == 6) {
        return PrepareRecord(argv[2], argv[3], argv[4], argv[5]);
    }
    if (strcmp(command, "lockorder") == 0 && argc == 4) {
        return HoldLockInOrder(argv[2], argv[3]);
    }
    if (strcmp(command, "moduledir") == 0 && argc == 3) {
        return ReportModuleDir(argv[2]);
    }
    return 2;
}
