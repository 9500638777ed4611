#include "prepare/loader_registration.h"

#include <windows.h>

#include <io.h>
#include <cstring>

#include "common/log.h"
#include "common/paths.h"
#include "common/registry.h"
#include "common/scoped.h"
#include "common/suite_files.h"
#include "common/text.h"
#include "prepare/step_failures.h"
#include "prepare/suite_trust.h"

namespace {

// The data of both values is read into one buffer of this size; a value
// that needs more fails its query.
constexpr DWORD kValueCapacity = 260;

// What the write stores in "LOADCTRLS".
constexpr DWORD kLoadControls = 2;

REGSAM ViewAccess(REGSAM access, bool use64View) {
    return use64View ? (access | KEY_WOW64_64KEY) : access;
}

// "<launcher folder>\<module><extension>", or false when it does not fit.
bool BuildModulePath(const char* module, const char* extension, char (&path)[kPathCapacity]) {
    char folder[kPathCapacity];
    return GetModuleDir(folder) && ModuleFilePath(folder, module, extension, path);
}

// "\<appsParent>" for the log's key paths, nothing when it is empty.
const char* Separator(const char* appsParent) {
    return appsParent[0] != '\0' ? "\\" : "";
}

// "LOADER" names the expected module. Registry data is taken only as far as
// the query says it goes: a text stored without its terminating zero is
// compared within its own bytes.
bool LoaderMatches(const BYTE* data, DWORD size, const char* expected) {
    char loader[kPathCapacity];
    // A text too long for the buffer is longer than any path we expect.
    return CopyBytesAsText(loader, sizeof(loader), reinterpret_cast<const char*>(data), size) &&
           EqualsIgnoringCase(loader, expected);
}

// Reads the value `name` into `data` (`size` bytes of room, the length read
// on return). True only when it was read whole and is of `expectedType`.
bool QueryTyped(HKEY key, const char* name, DWORD expectedType, BYTE* data, DWORD& size) {
    DWORD type = 0;
    return RegQueryValueExA(key, name, nullptr, &type, data, &size) == ERROR_SUCCESS &&
           type == expectedType;
}

bool EntryMatches(HKEY entry, const char* expectedLoader) {
    BYTE data[kValueCapacity];
    DWORD size = sizeof(data);
    // Only the type of "LOADCTRLS" counts; ZWCAD reads the number itself.
    bool result = QueryTyped(entry, "LOADCTRLS", REG_DWORD, data, size);
    size = sizeof(data);
    if (!QueryTyped(entry, "LOADER", REG_SZ, data, size) ||
        !LoaderMatches(data, size, expectedLoader)) {
        return false;
    }
    return result;
}

bool HoldsDword(HKEY key, const char* name, DWORD expected) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    return QueryTyped(key, name, REG_DWORD, reinterpret_cast<BYTE*>(&value), size) &&
           size == sizeof(value) && value == expected;
}

// The entry key holds what a write stores: "LOADCTRLS" the REG_DWORD 2,
// and "LOADER" naming `modulePath` as LoaderNamesModule takes it.
bool EntryIsCurrent(HKEY entry, const char* modulePath) {
    BYTE data[kValueCapacity];
    DWORD size = sizeof(data);
    DWORD type = 0;
    return HoldsDword(entry, "LOADCTRLS", kLoadControls) &&
           RegQueryValueExA(entry, "LOADER", nullptr, &type, data, &size) == ERROR_SUCCESS &&
           LoaderNamesModule(type, data, size, modulePath);
}

// The machine's entry already holds what RegisterLoader would write. Only
// read access is asked for, which every user has: a machine that an
// administrator has set up is then ready for a standard user too, without
// a write that would fail for want of rights.
bool MachineEntryHolds(const char* regKey, const char* appsParent, REGSAM readAccess,
                       const char* appName, const char* modulePath) {
    unique_hkey profile;
    unique_hkey parent;
    unique_hkey apps;
    unique_hkey entry;
    return OpenKey(HKEY_LOCAL_MACHINE, regKey, readAccess, profile) &&
           OpenKey(profile.get(), appsParent, readAccess, parent) &&
           OpenKey(parent.get(), "Applications", readAccess, apps) &&
           OpenKey(apps.get(), appName, readAccess, entry) &&
           EntryIsCurrent(entry.get(), modulePath);
}

// A value of the entry key that could not be set, for the log.
void LogValueFailure(LONG error, const char* value, const char* regKey, const char* appsParent,
                     const char* appName) {
    StepFailed(static_cast<unsigned long>(error),
               "  registration: cannot set %s in HKLM\\%s%s%s\\Applications\\%s", value, regKey,
               Separator(appsParent), appsParent, appName);
}

bool WriteEntryValues(HKEY entry, const char* modulePath, const char* regKey,
                      const char* appsParent, const char* appName) {
    const DWORD loadControls = kLoadControls;
    LONG controlsSet =
        RegSetValueExA(entry, "LOADCTRLS", 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&loadControls), sizeof(loadControls));
    // Set whatever became of the first value.
    LONG loaderSet =
        RegSetValueExA(entry, "LOADER", 0, REG_SZ, reinterpret_cast<const BYTE*>(modulePath),
                       static_cast<DWORD>(strlen(modulePath) + 1));
    if (controlsSet != ERROR_SUCCESS) {
        LogValueFailure(controlsSet, "LOADCTRLS", regKey, appsParent, appName);
    }
    if (loaderSet != ERROR_SUCCESS) {
        LogValueFailure(loaderSet, "LOADER", regKey, appsParent, appName);
    }
    return controlsSet == ERROR_SUCCESS && loaderSet == ERROR_SUCCESS;
}

// The machine-wide profile key for writing and, below it, the keys down to
// "Applications", opened or created. Each failure is logged with the key
// it concerns and the system's error.
bool OpenKeysForWriting(const char* regKey, const char* appsParent, REGSAM access,
                        unique_hkey& profile, unique_hkey& parent, unique_hkey& apps) {
    // The profile key belongs to the host and is only ever opened. Without
    // write access to it nothing below is created.
    if (!OpenKey(HKEY_LOCAL_MACHINE, regKey, access, profile)) {
        const DWORD error = GetLastError();
        StepFailed(error, "  registration: cannot open HKLM\\%s for writing", regKey);
        return false;
    }
    // When both the open and the creation fail, the creation's error is the
    // one logged: the open's is only that the key is not there.
    if (!OpenOrCreateKey(profile.get(), appsParent, access, parent)) {
        const DWORD error = GetLastError();
        StepFailed(error, "  registration: cannot open or create HKLM\\%s%s%s", regKey,
                   Separator(appsParent), appsParent);
        return false;
    }
    if (!OpenOrCreateKey(parent.get(), "Applications", access, apps)) {
        const DWORD error = GetLastError();
        StepFailed(error, "  registration: cannot open or create HKLM\\%s%s%s\\Applications",
                   regKey, Separator(appsParent), appsParent);
        return false;
    }
    return true;
}

}  // namespace

bool IsLoaderRegistered(const char* regKey, const char* appsParent, bool use64View,
                        const app_t& app) {
    // Every text is built before any key is opened: one that does not fit
    // fails the test with nothing open.
    char expectedLoader[kPathCapacity];
    char appsPath[kPathCapacity];
    if (!BuildModulePath(app.module, kMenuLoaderExtension, expectedLoader) ||
        !CopyText(appsPath, appsParent) || !PathJoin(appsPath, "Applications")) {
        return false;
    }
    const REGSAM access = ViewAccess(KEY_READ, use64View);
    unique_hkey profile;
    unique_hkey apps;
    unique_hkey entry;
    if (!OpenKey(HKEY_CURRENT_USER, regKey, access, profile) ||
        !OpenKey(profile.get(), appsPath, access, apps) ||
        !OpenKey(apps.get(), app.appName, access, entry)) {
        // The error of the first key that could not be opened.
        const DWORD error = GetLastError();
        LogError(error, "  not listed for this user: HKCU\\%s\\%s\\%s", regKey, appsPath,
                 app.appName);
        return false;
    }
    if (!EntryMatches(entry.get(), expectedLoader)) {
        LogLine(
            "  not listed for this user: HKCU\\%s\\%s\\%s does not hold LOADCTRLS "
            "(REG_DWORD) and LOADER (REG_SZ) = %s",
            regKey, appsPath, app.appName, expectedLoader);
        return false;
    }
    return true;
}

bool RegisterLoader(const char* regKey, const char* appsParent, bool use64View, const app_t& app) {
    char modulePath[kPathCapacity];
    if (!ModulePathToRegister(app, modulePath)) {
        StepFailed(ERROR_SUCCESS,
                   "  registration: the path of the menu module \"%s.dll\" does not fit %u "
                   "characters",
                   app.module, static_cast<unsigned>(kPathCapacity - 1));
        return false;
    }
    if (MachineEntryHolds(regKey, appsParent, ViewAccess(KEY_READ, use64View), app.appName,
                          modulePath)) {
        LogLine("  registration: HKLM\\%s%s%s\\Applications\\%s already names %s", regKey,
                Separator(appsParent), appsParent, app.appName, modulePath);
        return true;  // nothing to write, so no write access to ask for
    }
    if (!PrivilegedWriteMayGo()) {
        return false;
    }
    const REGSAM access = ViewAccess(KEY_WRITE, use64View);
    unique_hkey profile;
    unique_hkey parent;
    unique_hkey apps;
    if (!OpenKeysForWriting(regKey, appsParent, access, profile, parent, apps)) {
        return false;
    }
    if (_access(modulePath, 0) != 0) {
        // Not a failure, but why ZWCAD would then start without the add-on.
        LogLine("  registration: no menu module at %s, nothing registered", modulePath);
        return true;
    }
    unique_hkey entry;
    if (!CreateKey(apps.get(), app.appName, access, entry)) {
        const DWORD error = GetLastError();
        StepFailed(error, "  registration: cannot create HKLM\\%s%s%s\\Applications\\%s", regKey,
                   Separator(appsParent), appsParent, app.appName);
        return false;
    }
    if (!WriteEntryValues(entry.get(), modulePath, regKey, appsParent, app.appName)) {
        return false;
    }
    LogLine("  registration: wrote HKLM\\%s%s%s\\Applications\\%s, LOADER = %s", regKey,
            Separator(appsParent), appsParent, app.appName, modulePath);
    return true;
}

bool ModulePathToRegister(const app_t& app, char (&path)[kPathCapacity]) {
    return BuildModulePath(app.module, kMenuModuleExtension, path);
}

bool LoaderNamesModule(DWORD type, const BYTE* data, DWORD size, const char* modulePath) {
    // The text and one terminating zero, within the bytes the query gave:
    // a text that stops early at a zero of its own differs from the path
    // there, and one longer or without its terminator differs in size.
    const size_t length = strlen(modulePath);
    return type == REG_SZ && size == length + 1 && data[length] == '\0' &&
           EqualsIgnoringCase(reinterpret_cast<const char*>(data), modulePath);
}

bool LoaderReadsAsModule(DWORD type, const BYTE* data, DWORD size, const char* modulePath) {
    if (type != REG_EXPAND_SZ) {
        return LoaderNamesModule(type, data, size, modulePath);
    }
    // The text must end at its one terminator, as a plain one must.
    char text[kValueCapacity];
    if (size == 0 || data[size - 1] != '\0' ||
        !CopyBytesAsText(text, sizeof(text), reinterpret_cast<const char*>(data), size) ||
        strlen(text) + 1 != size) {
        return false;
    }
    // An expansion that does not fit is refused, never cut.
    char expanded[kPathCapacity];
    const DWORD needed = ExpandEnvironmentStringsA(text, expanded, sizeof(expanded));
    if (needed == 0 || needed > sizeof(expanded)) {
        LogLine("  registration: LOADER %s does not expand within %u characters", text,
                static_cast<unsigned>(kPathCapacity - 1));
        return false;
    }
    return LoaderNamesModule(REG_SZ, reinterpret_cast<const BYTE*>(expanded),
                             static_cast<DWORD>(strlen(expanded) + 1), modulePath);
}

bool MachineEntryIsCurrent(const char* regKey, const char* appsParent, bool use64View,
                           const app_t& app) {
    char modulePath[kPathCapacity];
    return ModulePathToRegister(app, modulePath) &&
           MachineEntryHolds(regKey, appsParent, ViewAccess(KEY_READ, use64View), app.appName,
                             modulePath);
}

namespace {

// A failure of the removal, noted and logged with the key it concerns.
EntryRemoval RemovalFailed(DWORD error, const char* what, const char* regKey, const char* appsPath,
                           const char* appName) {
    StepFailed(error, "  registration: cannot %s HKLM\\%s\\%s\\%s", what, regKey, appsPath,
               appName);
    return EntryRemoval::Failed;
}

// The entry key holds nothing more: no value and no key below it.
bool HoldsNothing(HKEY key) {
    DWORD subKeys = 0;
    DWORD values = 0;
    return RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                            nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
           subKeys == 0 && values == 0;
}

bool IsAbsence(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The entry's "LOADER" names `modulePath` in a spelling a host reads
// (LoaderReadsAsModule).
bool EntryNamesModule(HKEY entry, const char* modulePath) {
    BYTE data[kValueCapacity];
    DWORD size = sizeof(data);
    DWORD type = 0;
    return RegQueryValueExA(entry, "LOADER", nullptr, &type, data, &size) == ERROR_SUCCESS &&
           LoaderReadsAsModule(type, data, size, modulePath);
}

}  // namespace

EntryRemoval RemoveLoader(const char* regKey, const char* appsParent, bool use64View,
                          const app_t& app) {
    char modulePath[kPathCapacity];
    char appsPath[kPathCapacity];
    if (!ModulePathToRegister(app, modulePath) || !CopyText(appsPath, appsParent) ||
        !PathJoin(appsPath, "Applications")) {
        StepFailed(
            ERROR_SUCCESS,
            "  registration: the path of the menu module \"%s.dll\" does not fit %u characters",
            app.module, static_cast<unsigned>(kPathCapacity - 1));
        return EntryRemoval::Failed;
    }
    // Read first: a machine without our entry needs no rights to stay so.
    const REGSAM readAccess = ViewAccess(KEY_READ, use64View);
    unique_hkey profile;
    unique_hkey apps;
    unique_hkey entry;
    if (!OpenKey(HKEY_LOCAL_MACHINE, regKey, readAccess, profile) ||
        !OpenKey(profile.get(), appsPath, readAccess, apps) ||
        !OpenKey(apps.get(), app.appName, readAccess, entry)) {
        const DWORD error = GetLastError();
        return IsAbsence(error) ? EntryRemoval::NotThere
                                : RemovalFailed(error, "read", regKey, appsPath, app.appName);
    }
    // Another copy of the suite, elsewhere, keeps the entry that names it.
    if (!EntryNamesModule(entry.get(), modulePath)) {
        LogLine("  registration: kept HKLM\\%s\\%s\\%s: its LOADER does not name %s", regKey,
                appsPath, app.appName, modulePath);
        return EntryRemoval::KeptOther;
    }
    if (!OpenKey(apps.get(), app.appName, readAccess | KEY_SET_VALUE, entry)) {
        return RemovalFailed(GetLastError(), "open for writing", regKey, appsPath, app.appName);
    }
    for (const char* value : {"LOADER", "LOADCTRLS"}) {
        const LONG deleted = RegDeleteValueA(entry.get(), value);
        if (deleted != ERROR_SUCCESS && !IsAbsence(static_cast<DWORD>(deleted))) {
            return RemovalFailed(static_cast<DWORD>(deleted), "delete a value of", regKey, appsPath,
                                 app.appName);
        }
    }
    // Whatever else the entry holds is somebody else's, and keeps it.
    if (!HoldsNothing(entry.get())) {
        LogLine(
            "  registration: deleted LOADER and LOADCTRLS of HKLM\\%s\\%s\\%s, which holds more",
            regKey, appsPath, app.appName);
        return EntryRemoval::Removed;
    }
    entry.reset();
    const LONG deleted =
        RegDeleteKeyExA(apps.get(), app.appName, use64View ? KEY_WOW64_64KEY : 0, 0);
    if (deleted != ERROR_SUCCESS) {
        return RemovalFailed(static_cast<DWORD>(deleted), "delete", regKey, appsPath, app.appName);
    }
    LogLine("  registration: deleted HKLM\\%s\\%s\\%s", regKey, appsPath, app.appName);
    return EntryRemoval::Removed;
}
