#include "hosts/discovery.h"

#include <windows.h>

#include <cstring>

#include "common/log.h"
#include "common/paths.h"
#include "common/registry.h"
#include "common/scoped.h"
#include "common/suite_files.h"
#include "common/suite_names.h"
#include "common/text.h"

namespace {

constexpr size_t kWorkCapacity = 256;

// Reads the profile's "Location" into `location`. Its type is not looked at:
// whatever bytes are stored are the folder name. False when there is no such
// value or its text, with a terminator, does not fit the field.
bool ReadLocation(HKEY profileKey, char (&location)[kCadTextCapacity]) {
    char data[kCadTextCapacity];
    DWORD size = sizeof(data);
    if (RegQueryValueExA(profileKey, "Location", nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                         &size) != ERROR_SUCCESS) {
        return false;
    }
    return CopyBytesAsText(location, sizeof(location), data, size);
}

// Fills `record` for the profile whose key name is `profileName`. False when
// the profile cannot be used: its texts do not fit the record, its key cannot
// be opened, it has no usable "Location" (missing, empty or relative) or no
// ZWCAD.exe file, or a folder too long for the add-on's files.
bool DescribeProfile(HKEY releaseKey, int32_t release, const char* profileName, cad_t& record) {
    memset(&record, 0, sizeof(record));
    record.version = release;
    record.subVersion = -1;
    if (!FormatText(record.regKey, sizeof(record.regKey), ONDREL_CAD_RELEASE_KEY_FORMAT "\\%s",
                    static_cast<int>(release), profileName)) {
        LogLine("profile key \"%s\" skipped: its name is too long", profileName);
        return false;
    }
    char displayName[kWorkCapacity];
    if (!FormatText(displayName, sizeof(displayName), "ZWCAD %d [%s]", static_cast<int>(release),
                    profileName) ||
        !CopyText(record.name, displayName)) {
        LogLine("profile key \"%s\" skipped: its name is too long", profileName);
        return false;
    }
    unique_hkey profileKey;
    if (!OpenKeyItself(releaseKey, profileName, KEY_READ, profileKey)) {
        const DWORD error = GetLastError();
        LogError(error, "profile key \"%s\" skipped: HKLM\\%s", profileName, record.regKey);
        return false;
    }
    // Who may change the key is asked only by a preparation about to write
    // with an administrator's rights, of the keys it then uses: a start
    // that writes nothing has nothing to judge.
    bool haveLocation = ReadLocation(profileKey.get(), record.location);
    // An empty or relative "Location" names no CAD folder of its own: it
    // would be looked up from the launcher's current directory, and the
    // add-on's files copied and whatever ZWCAD.exe lies there started.
    if (!haveLocation || !IsAbsoluteFolder(record.location)) {
        LogLine("profile key \"%s\" skipped: no \"Location\" that names a whole folder",
                profileName);
        return false;
    }
    if (!CopyText(record.exePath, record.location) || !PathJoin(record.exePath, "ZWCAD.exe")) {
        LogLine("profile key \"%s\" skipped: its Location %s is too long", profileName,
                record.location);
        return false;
    }
    // The add-on's files go beside ZWCAD.exe; a folder too long for any of
    // them could only ever be prepared in part.
    if (!DestinationPathsFit(record.location)) {
        LogLine("profile key \"%s\" skipped: its Location %s is too long for the add-on's files",
                profileName, record.location);
        return false;
    }
    const DWORD attributes = GetFileAttributesA(record.exePath);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        LogLine("profile key \"%s\" skipped: no %s", profileName, record.exePath);
        return false;
    }
    // A folder of that name is no program: the shell would only open it.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        LogLine("profile key \"%s\" skipped: %s is a folder, not a program", profileName,
                record.exePath);
        return false;
    }
    // Its entry is read, and its key judged, through this same key later.
    HoldMachineKey(record.regKey, KEY_READ, profileKey);
    return true;
}

}  // namespace

int32_t EnumerateCadInstallations(Vector<cad_t>& installations, int32_t release) {
    installations.Clear();
    char releasePath[kWorkCapacity];
    if (!FormatText(releasePath, sizeof(releasePath), ONDREL_CAD_RELEASE_KEY_FORMAT,
                    static_cast<int>(release))) {
        return 0;
    }
    unique_hkey releaseKey;
    if (!OpenKeyItself(HKEY_LOCAL_MACHINE, releasePath, KEY_READ, releaseKey)) {
        const DWORD error = GetLastError();
        LogError(error, "no profiles: HKLM\\%s (%s registry view)", releasePath,
                 sizeof(void*) == 8 ? "64-bit" : "32-bit");
        return 0;
    }
    cad_t record;
    for (DWORD index = 0;; ++index) {
        char profileName[kCadTextCapacity];
        DWORD nameLength = sizeof(profileName);
        LONG status = RegEnumKeyExA(releaseKey.get(), index, profileName, &nameLength, nullptr,
                                    nullptr, nullptr, nullptr);
        if (status == ERROR_MORE_DATA) {
            // A key name too long for the record is one unusable profile; the
            // ones enumerated after it are still looked at.
            LogLine("profile key %lu under HKLM\\%s skipped: its name is too long",
                    static_cast<unsigned long>(index), releasePath);
            continue;
        }
        if (status != ERROR_SUCCESS) {
            break;
        }
        if (DescribeProfile(releaseKey.get(), release, profileName, record)) {
            installations.Add(record);
        }
    }
    // A privileged preparation judges the key its profiles came from.
    HoldMachineKey(releasePath, KEY_READ, releaseKey);
    return installations.Count();
}

void LogProfileFound(const cad_t& record) {
    const bool view64 = record.use64View || sizeof(void*) == 8;
    LogLine("profile \"%s\": folder %s, key HKLM\\%s (%s registry view)", record.name,
            record.location, record.regKey, view64 ? "64-bit" : "32-bit");
}
