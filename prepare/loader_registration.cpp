#include "prepare/loader_registration.h"

#include <windows.h>

#include <io.h>
#include <cstring>

#include "common/log.h"
#include "common/paths.h"
#include "common/registry.h"
#include "common/scoped.h"
#include "common/suite_names.h"
#include "common/suite_files.h"
#include "common/text.h"
#include "prepare/config_record.h"
#include "prepare/folder_lock.h"
#include "prepare/step_failures.h"
#include "prepare/suite_trust.h"

namespace {

// A value read whole is never longer than this; one that needs more fails
// its query.
constexpr DWORD kValueCapacity = 260;

// What the write stores in "LOADCTRLS".
constexpr DWORD kLoadControls = 2;

// The entry's key as the log names it: "HKLM\<profile>\...\<entry>".
constexpr size_t kEntryTextCapacity = 3 * kPathCapacity;

// The add-on's entry in one profile, in one registry view: where every
// function here looks for it, and how the log names it.
struct EntryKey {
    HKEY root;
    const char* regKey;        // the profile key
    const char* appsParent;    // the key holding "Applications", below the profile key
    char apps[kPathCapacity];  // "<appsParent>\Applications", below the profile key
    const char* appName;       // the entry, below "Applications"
    bool use64View;
    char text[kEntryTextCapacity];
};

// False when a path of the entry does not fit.
bool NameEntry(HKEY root, const char* regKey, const char* appsParent, bool use64View,
               const app_t& app, EntryKey& entry) {
    entry.root = root;
    entry.regKey = regKey;
    entry.appsParent = appsParent;
    entry.appName = app.appName;
    entry.use64View = use64View;
    return CopyText(entry.apps, appsParent) && PathJoin(entry.apps, ONDREL_APPLICATIONS_KEY) &&
           FormatText(entry.text, sizeof(entry.text), "%s\\%s\\%s\\%s",
                      root == HKEY_CURRENT_USER ? "HKCU" : "HKLM", regKey, entry.apps, app.appName);
}

REGSAM ViewAccess(const EntryKey& entry, REGSAM access) {
    return entry.use64View ? (access | KEY_WOW64_64KEY) : access;
}

// Opens the profile key, then "Applications" and the entry below it, each
// with `access` in the entry's view; the error of the first that could not
// be opened is the thread's last error.
bool OpenEntry(const EntryKey& entry, REGSAM access, unique_hkey& apps, unique_hkey& key) {
    const REGSAM viewAccess = ViewAccess(entry, access);
    // The machine's profile key that discovery read Location from, where it
    // still holds it; a key deleted since is opened anew.
    const HKEY held =
        entry.root == HKEY_LOCAL_MACHINE ? HeldMachineKey(entry.regKey, viewAccess) : nullptr;
    if (held == nullptr || !OpenKeyItself(held, entry.apps, viewAccess, apps)) {
        if (held != nullptr && GetLastError() != ERROR_KEY_DELETED) {
            return false;
        }
        unique_hkey profile;
        if (!OpenKeyItself(entry.root, entry.regKey, viewAccess, profile) ||
            !OpenKeyItself(profile.get(), entry.apps, viewAccess, apps)) {
            return false;
        }
    }
    return OpenKeyItself(apps.get(), entry.appName, viewAccess, key);
}

// "<launcher folder>\<module><extension>", or false when it does not fit.
bool BuildModulePath(const char* module, const char* extension, char (&path)[kPathCapacity]) {
    char folder[kPathCapacity];
    return GetModuleDir(folder) && ModuleFilePath(folder, module, extension, path);
}

// One value of the entry, as its query returned it.
struct RegValue {
    DWORD type = REG_NONE;
    BYTE data[kValueCapacity];
    DWORD size = 0;
};

// False when the value is not there or does not fit.
bool ReadValue(HKEY key, const char* name, RegValue& value) {
    value.size = sizeof(value.data);
    return RegQueryValueExA(key, name, nullptr, &value.type, value.data, &value.size) ==
           ERROR_SUCCESS;
}

// What a host takes for the user's listing: "LOADCTRLS" a REG_DWORD, and
// "LOADER" a REG_SZ naming `expectedLoader`, taken only as far as the query
// says it goes: a text stored without its terminating zero is compared
// within its own bytes. ZWCAD reads the number itself.
bool ListsLoader(HKEY entry, const char* expectedLoader) {
    RegValue controls;
    RegValue loader;
    char text[kPathCapacity];
    // A text too long for the buffer is longer than any path we expect.
    return ReadValue(entry, ONDREL_LOAD_CONTROLS_VALUE, controls) && controls.type == REG_DWORD &&
           ReadValue(entry, ONDREL_LOADER_VALUE, loader) && loader.type == REG_SZ &&
           CopyBytesAsText(text, sizeof(text), reinterpret_cast<const char*>(loader.data),
                           loader.size) &&
           EqualsIgnoringCase(text, expectedLoader);
}

// What a write stores: "LOADCTRLS" the REG_DWORD 2, and "LOADER" naming
// `modulePath` as LoaderNamesModule takes it.
bool HoldsWhatAWriteStores(HKEY entry, const char* modulePath) {
    RegValue controls;
    RegValue loader;
    DWORD number = 0;
    if (!ReadValue(entry, ONDREL_LOAD_CONTROLS_VALUE, controls) || controls.type != REG_DWORD ||
        controls.size != sizeof(number)) {
        return false;
    }
    memcpy(&number, controls.data, sizeof(number));
    return number == kLoadControls && ReadValue(entry, ONDREL_LOADER_VALUE, loader) &&
           LoaderNamesModule(loader.type, loader.data, loader.size, modulePath);
}

// The entry's "LOADER" names `modulePath` in a spelling a host reads
// (LoaderReadsAsModule): what removal takes for this suite's entry.
bool NamesModuleAsRead(HKEY entry, const char* modulePath) {
    RegValue loader;
    return ReadValue(entry, ONDREL_LOADER_VALUE, loader) &&
           LoaderReadsAsModule(loader.type, loader.data, loader.size, modulePath);
}

// The machine's entry already holds what RegisterLoader would write. Only
// read access is asked for, which every user has: a machine that an
// administrator has set up is then ready for a standard user too, without
// a write that would fail for want of rights.
bool MachineEntryHolds(const EntryKey& entry, const char* modulePath) {
    unique_hkey apps;
    unique_hkey key;
    return OpenEntry(entry, KEY_READ, apps, key) && HoldsWhatAWriteStores(key.get(), modulePath);
}

// "\<appsParent>" for the log's key paths, nothing when it is empty.
const char* Separator(const char* appsParent) {
    return appsParent[0] != '\0' ? "\\" : "";
}

bool WriteEntryValues(HKEY key, const char* modulePath, const EntryKey& entry) {
    const DWORD loadControls = kLoadControls;
    LONG controlsSet =
        RegSetValueExA(key, ONDREL_LOAD_CONTROLS_VALUE, 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&loadControls), sizeof(loadControls));
    // Set whatever became of the first value.
    LONG loaderSet = RegSetValueExA(key, ONDREL_LOADER_VALUE, 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(modulePath),
                                    static_cast<DWORD>(strlen(modulePath) + 1));
    if (controlsSet != ERROR_SUCCESS) {
        StepFailed(static_cast<unsigned long>(controlsSet),
                   "  registration: cannot set " ONDREL_LOAD_CONTROLS_VALUE " in %s", entry.text);
    }
    if (loaderSet != ERROR_SUCCESS) {
        StepFailed(static_cast<unsigned long>(loaderSet),
                   "  registration: cannot set " ONDREL_LOADER_VALUE " in %s", entry.text);
    }
    return controlsSet == ERROR_SUCCESS && loaderSet == ERROR_SUCCESS;
}

// How the record names the profile's "Applications" key, view and all.
bool MadeKeyName(const EntryKey& entry, char (&name)[kEntryTextCapacity]) {
    return FormatText(name, sizeof(name), "%s\\%s%s", entry.regKey, entry.apps,
                      entry.use64View ? " (64-bit view)" : "");
}

// "Applications" below `parent`, opened, or made and recorded as the
// suite's: removal deletes it again once it is empty, and only then.
bool OpenOrMakeApplications(const EntryKey& entry, HKEY parent, REGSAM access, unique_hkey& apps) {
    if (OpenKeyItself(parent, ONDREL_APPLICATIONS_KEY, access, apps)) {
        return true;
    }
    char name[kEntryTextCapacity];
    DWORD disposition = 0;
    HKEY made = nullptr;
    const LONG created = RegCreateKeyExA(parent, ONDREL_APPLICATIONS_KEY, 0, nullptr,
                                         REG_OPTION_NON_VOLATILE | REG_OPTION_OPEN_LINK, access,
                                         nullptr, &made, &disposition);
    if (created != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(created));
        return false;
    }
    apps.reset(made);
    if (disposition == REG_CREATED_NEW_KEY && (!MadeKeyName(entry, name) || !RecordKeyMade(name))) {
        apps.reset();
        SetLastError(ERROR_SUCCESS);
        return false;
    }
    return true;
}

// The profile key for writing and, below it, the keys down to
// "Applications", opened or created. Each failure is logged with the key it
// concerns and the system's error.
bool OpenKeysForWriting(const EntryKey& entry, unique_hkey& apps) {
    // Querying values too: how a key's check tells a registry link.
    const REGSAM access = ViewAccess(entry, KEY_WRITE | KEY_QUERY_VALUE);
    unique_hkey profile;
    unique_hkey parent;
    char below[kEntryTextCapacity];
    // The profile key belongs to the host and is only ever opened. Without
    // write access to it nothing below is created. Each key is opened
    // itself, never through a link, and in a privileged process it must
    // pass the rule through that handle before anything is written below it.
    if (!OpenKeyItself(HKEY_LOCAL_MACHINE, entry.regKey, access, profile)) {
        StepFailed(GetLastError(), "  registration: cannot open HKLM\\%s for writing",
                   entry.regKey);
        return false;
    }
    if (!KeyMayBeUsed(profile.get(), entry.regKey)) {
        return false;
    }
    // When both the open and the creation fail, the creation's error is the
    // one logged: the open's is only that the key is not there.
    if (entry.appsParent[0] != '\0') {
        if (!OpenOrCreateKeyItself(profile.get(), entry.appsParent, access, parent)) {
            StepFailed(GetLastError(), "  registration: cannot open or create HKLM\\%s%s%s",
                       entry.regKey, Separator(entry.appsParent), entry.appsParent);
            return false;
        }
        if (!FormatText(below, sizeof(below), "%s\\%s", entry.regKey, entry.appsParent) ||
            !KeyMayBeUsed(parent.get(), below)) {
            return false;
        }
    }
    if (!OpenOrMakeApplications(entry, parent ? parent.get() : profile.get(), access, apps)) {
        StepFailed(GetLastError(), "  registration: cannot open or create HKLM\\%s\\%s",
                   entry.regKey, entry.apps);
        return false;
    }
    return FormatText(below, sizeof(below), "%s\\%s", entry.regKey, entry.apps) &&
           KeyMayBeUsed(apps.get(), below);
}

// The entry's key name below HKLM, for KeyMayBeUsed.
bool EntryPath(const EntryKey& entry, char (&path)[kEntryTextCapacity]) {
    return FormatText(path, sizeof(path), "%s\\%s\\%s", entry.regKey, entry.apps, entry.appName);
}

// A failure of the removal, noted and logged with the entry.
EntryRemoval RemovalFailed(DWORD error, const char* what, const EntryKey& entry) {
    StepFailed(error, "  registration: cannot %s %s", what, entry.text);
    return EntryRemoval::Failed;
}

// Deletes the entry's two values, then the entry when nothing else is left
// in it: whatever else it holds is somebody else's.
EntryRemoval DeleteEntry(const EntryKey& entry, HKEY apps, unique_hkey& key) {
    for (const char* value : {ONDREL_LOADER_VALUE, ONDREL_LOAD_CONTROLS_VALUE}) {
        const LONG deleted = RegDeleteValueA(key.get(), value);
        if (deleted != ERROR_SUCCESS && !IsAbsence(static_cast<DWORD>(deleted))) {
            return RemovalFailed(static_cast<DWORD>(deleted), "delete a value of", entry);
        }
    }
    if (!KeyHoldsNothing(key.get())) {
        LogLine("  registration: deleted " ONDREL_LOADER_VALUE " and " ONDREL_LOAD_CONTROLS_VALUE
                " of %s, which holds more",
                entry.text);
        return EntryRemoval::Removed;
    }
    key.reset();
    const LONG deleted =
        RegDeleteKeyExA(apps, entry.appName, entry.use64View ? KEY_WOW64_64KEY : 0, 0);
    if (deleted != ERROR_SUCCESS) {
        return RemovalFailed(static_cast<DWORD>(deleted), "delete", entry);
    }
    LogLine("  registration: deleted %s", entry.text);
    return EntryRemoval::Removed;
}

// The profile's "Applications" key goes when the suite made it and it now
// holds nothing; the record of it goes either way, as whatever it holds is
// somebody else's from now on. A key that was there before is never ours.
void RemoveMadeApplications(const EntryKey& entry) {
    char name[kEntryTextCapacity];
    if (!MadeKeyName(entry, name) || !KeyMadeRecorded(name)) {
        return;
    }
    char path[kEntryTextCapacity];
    unique_hkey apps;
    if (FormatText(path, sizeof(path), "%s\\%s", entry.regKey, entry.apps) &&
        OpenKey(HKEY_LOCAL_MACHINE, path, ViewAccess(entry, KEY_READ), apps)) {
        const bool empty = KeyHoldsNothing(apps.get());
        apps.reset();
        if (!empty) {
            LogLine("  registration: kept HKLM\\%s: it holds more than the suite's entry", path);
        } else if (RegDeleteKeyExA(HKEY_LOCAL_MACHINE, path, entry.use64View ? KEY_WOW64_64KEY : 0,
                                   0) == ERROR_SUCCESS) {
            LogLine("  registration: deleted HKLM\\%s, which the suite made", path);
        } else {
            LogError(GetLastError(), "  registration: cannot delete HKLM\\%s", path);
            return;
        }
    }
    ForgetKeyMade(name);
}

}  // namespace

bool IsLoaderRegistered(const char* regKey, const char* appsParent, bool use64View,
                        const app_t& app) {
    // Every text is built before any key is opened: one that does not fit
    // fails the test with nothing open.
    char expectedLoader[kPathCapacity];
    EntryKey entry;
    if (!BuildModulePath(app.module, kMenuLoaderExtension, expectedLoader) ||
        !NameEntry(HKEY_CURRENT_USER, regKey, appsParent, use64View, app, entry)) {
        return false;
    }
    unique_hkey apps;
    unique_hkey key;
    if (!OpenEntry(entry, KEY_READ, apps, key)) {
        // The error of the first key that could not be opened.
        LogError(GetLastError(), "  not listed for this user: %s", entry.text);
        return false;
    }
    if (!ListsLoader(key.get(), expectedLoader)) {
        LogLine("  not listed for this user: %s does not hold " ONDREL_LOAD_CONTROLS_VALUE
                " (REG_DWORD) and " ONDREL_LOADER_VALUE
                " "
                "(REG_SZ) = %s",
                entry.text, expectedLoader);
        return false;
    }
    return true;
}

namespace {

// The machine's entry and the module path a write stores in it: what every
// machine-wide step starts from. False when either does not fit.
bool NameMachineEntry(const char* regKey, const char* appsParent, bool use64View, const app_t& app,
                      char (&modulePath)[kPathCapacity], EntryKey& entry) {
    return ModulePathToRegister(app, modulePath) &&
           NameEntry(HKEY_LOCAL_MACHINE, regKey, appsParent, use64View, app, entry);
}

void ReportEntryDoesNotFit(const app_t& app) {
    StepFailed(ERROR_SUCCESS,
               "  registration: the path of the menu module \"%s.dll\" does not fit %u "
               "characters",
               app.module, static_cast<unsigned>(kPathCapacity - 1));
}

}  // namespace

bool RegisterLoader(const char* regKey, const char* appsParent, bool use64View, const app_t& app) {
    char modulePath[kPathCapacity];
    EntryKey entry;
    if (!NameMachineEntry(regKey, appsParent, use64View, app, modulePath, entry)) {
        ReportEntryDoesNotFit(app);
        return false;
    }
    // Looked at again once the folder is this run's alone: another launcher
    // may have written the entry while it held it.
    if (MachineEntryHolds(entry, modulePath) ||
        (FolderLockTakenNow() && MachineEntryHolds(entry, modulePath))) {
        LogLine("  registration: %s already names %s", entry.text, modulePath);
        return true;  // nothing to write, so no write access to ask for
    }
    if (!PrivilegedWriteMayGo()) {
        return false;
    }
    unique_hkey apps;
    if (!OpenKeysForWriting(entry, apps)) {
        return false;
    }
    if (_access(modulePath, 0) != 0) {
        // Not a failure, but why ZWCAD would then start without the add-on.
        LogLine("  registration: no menu module at %s, nothing registered", modulePath);
        return true;
    }
    unique_hkey key;
    char entryPath[kEntryTextCapacity];
    if (!CreateKeyItself(apps.get(), app.appName, ViewAccess(entry, KEY_WRITE | KEY_QUERY_VALUE),
                         key)) {
        StepFailed(GetLastError(), "  registration: cannot create %s", entry.text);
        return false;
    }
    if (!EntryPath(entry, entryPath) || !KeyMayBeUsed(key.get(), entryPath)) {
        return false;
    }
    if (!WriteEntryValues(key.get(), modulePath, entry)) {
        return false;
    }
    LogLine("  registration: wrote %s, " ONDREL_LOADER_VALUE " = %s", entry.text, modulePath);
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
        LogLine("  registration: " ONDREL_LOADER_VALUE " %s does not expand within %u characters",
                text, static_cast<unsigned>(kPathCapacity - 1));
        return false;
    }
    return LoaderNamesModule(REG_SZ, reinterpret_cast<const BYTE*>(expanded),
                             static_cast<DWORD>(strlen(expanded) + 1), modulePath);
}

bool MachineEntryIsCurrent(const char* regKey, const char* appsParent, bool use64View,
                           const app_t& app) {
    char modulePath[kPathCapacity];
    EntryKey entry;
    return NameMachineEntry(regKey, appsParent, use64View, app, modulePath, entry) &&
           MachineEntryHolds(entry, modulePath);
}

EntryRemoval RemoveLoader(const char* regKey, const char* appsParent, bool use64View,
                          const app_t& app) {
    char modulePath[kPathCapacity];
    EntryKey entry;
    if (!NameMachineEntry(regKey, appsParent, use64View, app, modulePath, entry)) {
        ReportEntryDoesNotFit(app);
        return EntryRemoval::Failed;
    }
    // Read first: a machine without our entry needs no rights to stay so.
    unique_hkey apps;
    unique_hkey key;
    if (!OpenEntry(entry, KEY_READ, apps, key)) {
        const DWORD error = GetLastError();
        if (!IsAbsence(error)) {
            return RemovalFailed(error, "read", entry);
        }
        apps.reset();
        RemoveMadeApplications(entry);
        return EntryRemoval::NotThere;
    }
    // Another copy of the suite, elsewhere, keeps the entry that names it.
    if (!NamesModuleAsRead(key.get(), modulePath)) {
        LogLine("  registration: kept %s: its " ONDREL_LOADER_VALUE " does not name %s", entry.text,
                modulePath);
        return EntryRemoval::KeptOther;
    }
    if (!OpenKeyItself(apps.get(), app.appName, ViewAccess(entry, KEY_READ | KEY_SET_VALUE), key)) {
        return RemovalFailed(GetLastError(), "open for writing", entry);
    }
    // Deleted by name below Applications: neither it nor the entry may be
    // a link or in others' hands, so the name still means this key.
    char appsPath[kEntryTextCapacity];
    char entryPath[kEntryTextCapacity];
    if (!FormatText(appsPath, sizeof(appsPath), "%s\\%s", entry.regKey, entry.apps) ||
        !EntryPath(entry, entryPath) || !KeyMayBeUsed(apps.get(), appsPath) ||
        !KeyMayBeUsed(key.get(), entryPath)) {
        return EntryRemoval::Failed;
    }
    const EntryRemoval removal = DeleteEntry(entry, apps.get(), key);
    if (removal == EntryRemoval::Removed) {
        apps.reset();
        RemoveMadeApplications(entry);
    }
    return removal;
}

bool MachineEntryKeysPass(const char* regKey, const char* appsParent, bool use64View,
                          const app_t& app, ChangeRefusal& why) {
    char modulePath[kPathCapacity];
    EntryKey entry;
    why = ChangeRefusal();
    if (!NameMachineEntry(regKey, appsParent, use64View, app, modulePath, entry)) {
        why.kind = RefusalKind::Unreadable;
        return false;
    }
    // The profile key, then each key below it down to the entry; a key not
    // there passes, as what could create it is the key above, judged.
    const char* const below[] = {"", entry.appsParent, ONDREL_APPLICATIONS_KEY, app.appName};
    char path[kEntryTextCapacity];
    unique_hkey key;
    if (!CopyText(path, regKey)) {
        why.kind = RefusalKind::Unreadable;
        return false;
    }
    for (const char* name : below) {
        if (name[0] != '\0' && !PathJoin(path, name)) {
            why.kind = RefusalKind::Unreadable;
            return false;
        }
        if (name[0] == '\0' && key) {
            continue;
        }
        unique_hkey next;
        // The profile key judged is the one discovery read Location from.
        const bool opened = key ? OpenKeyItself(key.get(), name, ViewAccess(entry, KEY_READ), next)
                                : OpenHeldOrItself(regKey, ViewAccess(entry, KEY_READ), next);
        if (!opened) {
            return true;
        }
        wchar_t wide[MAX_PATH];
        if (!FormatWideKeyName(path, wide)) {
            why.kind = RefusalKind::Unreadable;
            return false;
        }
        if (!KeyLetsOnlyAdministratorsChange(next.get(), wide, why)) {
            return false;
        }
        key = std::move(next);
    }
    return true;
}
