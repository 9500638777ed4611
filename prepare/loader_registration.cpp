#include "prepare/loader_registration.h"

#include <windows.h>

#include <io.h>
#include <cstring>

#include "common/paths.h"
#include "common/scoped.h"
#include "common/text.h"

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
    return GetModuleDir(path) && PathJoin(path, module) && AppendText(path, extension);
}

bool Open(HKEY parent, const char* name, REGSAM access, unique_hkey& key) {
    return RegOpenKeyExA(parent, name, 0, access, key.put()) == ERROR_SUCCESS;
}

bool Create(HKEY parent, const char* name, REGSAM access, unique_hkey& key) {
    return RegCreateKeyExA(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                           key.put(), nullptr) == ERROR_SUCCESS;
}

bool OpenOrCreate(HKEY parent, const char* name, REGSAM access, unique_hkey& key) {
    return Open(parent, name, access, key) || Create(parent, name, access, key);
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

bool EntryMatches(HKEY entry, const char* expectedLoader) {
    BYTE data[kValueCapacity];
    DWORD type = 0;
    DWORD size = sizeof(data);
    // Only the type of "LOADCTRLS" counts; ZWCAD reads the number itself.
    bool result = RegQueryValueExA(entry, "LOADCTRLS", nullptr, &type, data, &size) ==
                      ERROR_SUCCESS &&
                  type == REG_DWORD;
    size = sizeof(data);
    if (RegQueryValueExA(entry, "LOADER", nullptr, &type, data, &size) != ERROR_SUCCESS ||
        type != REG_SZ || !LoaderMatches(data, size, expectedLoader)) {
        return false;
    }
    return result;
}

bool HoldsDword(HKEY key, const char* name, DWORD expected) {
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof(value);
    return RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
               ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof(value) && value == expected;
}

// Exactly the bytes a write would store: the text and its terminating zero,
// letter case included.
bool HoldsText(HKEY key, const char* name, const char* expected) {
    BYTE data[kValueCapacity];
    DWORD type = 0;
    DWORD size = sizeof(data);
    const DWORD expectedSize = static_cast<DWORD>(strlen(expected) + 1);
    return RegQueryValueExA(key, name, nullptr, &type, data, &size) == ERROR_SUCCESS &&
           type == REG_SZ && size == expectedSize && memcmp(data, expected, size) == 0;
}

// The machine's entry already holds what RegisterLoader would write. Only
// read access is asked for, which every user has: a machine that an
// administrator has set up is then ready for a standard user too, without
// a write that would fail for want of rights.
bool MachineEntryIsCurrent(const char* regKey, const char* appsParent, REGSAM readAccess,
                           const char* appName, const char* modulePath) {
    unique_hkey profile;
    unique_hkey parent;
    unique_hkey apps;
    unique_hkey entry;
    return Open(HKEY_LOCAL_MACHINE, regKey, readAccess, profile) &&
           Open(profile.get(), appsParent, readAccess, parent) &&
           Open(parent.get(), "Applications", readAccess, apps) &&
           Open(apps.get(), appName, readAccess, entry) &&
           HoldsDword(entry.get(), "LOADCTRLS", kLoadControls) &&
           HoldsText(entry.get(), "LOADER", modulePath);
}

bool WriteEntryValues(HKEY entry, const char* modulePath) {
    const DWORD loadControls = kLoadControls;
    bool ok = RegSetValueExA(entry, "LOADCTRLS", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&loadControls),
                             sizeof(loadControls)) == ERROR_SUCCESS;
    // Set whatever became of the first value.
    bool loaderSet = RegSetValueExA(entry, "LOADER", 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(modulePath),
                                    static_cast<DWORD>(strlen(modulePath) + 1)) == ERROR_SUCCESS;
    return ok && loaderSet;
}

}  // namespace

bool IsLoaderRegistered(const char* regKey, const char* appsParent, bool use64View,
                        const app_t& app) {
    // Every text is built before any key is opened: one that does not fit
    // fails the test with nothing open.
    char expectedLoader[kPathCapacity];
    char appsPath[kPathCapacity];
    if (!BuildModulePath(app.module, ".zrx", expectedLoader) || !CopyText(appsPath, appsParent) ||
        !PathJoin(appsPath, "Applications")) {
        return false;
    }
    const REGSAM access = ViewAccess(KEY_READ, use64View);
    unique_hkey profile;
    unique_hkey apps;
    unique_hkey entry;
    if (!Open(HKEY_CURRENT_USER, regKey, access, profile) ||
        !Open(profile.get(), appsPath, access, apps) ||
        !Open(apps.get(), app.appName, access, entry)) {
        return false;
    }
    return EntryMatches(entry.get(), expectedLoader);
}

bool RegisterLoader(const char* regKey, const char* appsParent, bool use64View,
                    const app_t& app) {
    char modulePath[kPathCapacity];
    if (!BuildModulePath(app.module, ".dll", modulePath)) {
        return false;
    }
    if (MachineEntryIsCurrent(regKey, appsParent, ViewAccess(KEY_READ, use64View), app.appName,
                              modulePath)) {
        return true;  // nothing to write, so no write access to ask for
    }
    const REGSAM access = ViewAccess(KEY_WRITE, use64View);
    unique_hkey profile;
    unique_hkey parent;
    unique_hkey apps;
    // The profile key belongs to the host and is only ever opened. Without
    // write access to it nothing below is created.
    if (!Open(HKEY_LOCAL_MACHINE, regKey, access, profile) ||
        !OpenOrCreate(profile.get(), appsParent, access, parent) ||
        !OpenOrCreate(parent.get(), "Applications", access, apps)) {
        return false;
    }
    if (_access(modulePath, 0) != 0) {
        return true;  // no menu module on this side: nothing to register
    }
    unique_hkey entry;
    if (!Create(apps.get(), app.appName, access, entry)) {
        return false;
    }
    return WriteEntryValues(entry.get(), modulePath);
}
