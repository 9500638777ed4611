#include "common/registry.h"

namespace {

// Hands the opened key out on success, keeps `key` empty otherwise, and
// leaves the call's status as the thread's last error either way.
bool Take(LONG status, unique_hkey& opened, unique_hkey& key) {
    key.reset();
    if (status == ERROR_SUCCESS) {
        key = std::move(opened);
    }
    SetLastError(static_cast<DWORD>(status));
    return status == ERROR_SUCCESS;
}

}  // namespace

bool OpenKey(HKEY parent, const char* path, REGSAM access, unique_hkey& key) {
    unique_hkey opened;
    LONG status = RegOpenKeyExA(parent, path, 0, access, opened.put());
    return Take(status, opened, key);
}

bool CreateKey(HKEY parent, const char* path, REGSAM access, unique_hkey& key) {
    unique_hkey created;
    LONG status = RegCreateKeyExA(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                  nullptr, created.put(), nullptr);
    return Take(status, created, key);
}

bool OpenOrCreateKey(HKEY parent, const char* path, REGSAM access, unique_hkey& key) {
    return OpenKey(parent, path, access, key) || CreateKey(parent, path, access, key);
}

bool OpenKeyItself(HKEY parent, const char* path, REGSAM access, unique_hkey& key) {
    unique_hkey opened;
    LONG status = RegOpenKeyExA(parent, path, REG_OPTION_OPEN_LINK, access, opened.put());
    return Take(status, opened, key);
}

bool CreateKeyItself(HKEY parent, const char* path, REGSAM access, unique_hkey& key) {
    unique_hkey created;
    LONG status =
        RegCreateKeyExA(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE | REG_OPTION_OPEN_LINK,
                        access, nullptr, created.put(), nullptr);
    return Take(status, created, key);
}

bool OpenOrCreateKeyItself(HKEY parent, const char* path, REGSAM access, unique_hkey& key) {
    return OpenKeyItself(parent, path, access, key) || CreateKeyItself(parent, path, access, key);
}

bool KeyHoldsNothing(HKEY key) {
    DWORD subKeys = 0;
    DWORD values = 0;
    return RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                            nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
           subKeys == 0 && values == 0;
}

bool IsAbsence(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}
