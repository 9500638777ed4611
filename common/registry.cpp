#include "common/registry.h"

#include <cstring>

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

namespace {

// Room for the keys of one start: the release key and its profiles.
constexpr size_t kHeldKeyCapacity = 16;
constexpr size_t kHeldPathCapacity = 260;

// Plain handles, never closed by a destructor: the process's end closes them.
struct HeldKey {
    char path[kHeldPathCapacity];
    REGSAM access;
    HKEY key;
};
HeldKey g_held[kHeldKeyCapacity];
size_t g_heldCount = 0;

HeldKey* FindHeld(const char* path) {
    for (size_t i = 0; i < g_heldCount; ++i) {
        if (_stricmp(g_held[i].path, path) == 0) {
            return &g_held[i];
        }
    }
    return nullptr;
}

}  // namespace

void HoldMachineKey(const char* path, REGSAM access, unique_hkey& key) {
    if (!key) {
        return;
    }
    HeldKey* slot = FindHeld(path);
    if (slot == nullptr) {
        if (g_heldCount == kHeldKeyCapacity || strlen(path) >= kHeldPathCapacity) {
            return;
        }
        slot = &g_held[g_heldCount++];
        memcpy(slot->path, path, strlen(path) + 1);
    } else if (slot->key != nullptr) {
        RegCloseKey(slot->key);
    }
    slot->access = access;
    slot->key = key.release();
}

HKEY HeldMachineKey(const char* path, REGSAM access) {
    const HeldKey* held = FindHeld(path);
    return held != nullptr && held->access == access ? held->key : nullptr;
}

bool OpenHeldOrItself(const char* path, REGSAM access, unique_hkey& key) {
    HeldKey* held = FindHeld(path);
    HANDLE copy = nullptr;
    if (held != nullptr && held->access == access && held->key != nullptr &&
        DuplicateHandle(GetCurrentProcess(), held->key, GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS)) {
        key.reset(static_cast<HKEY>(copy));
        // A key deleted since it was read is no key of that path any more:
        // it is let go, and the path opened as it is now.
        if (RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_KEY_DELETED) {
            return true;
        }
        key.reset();
        RegCloseKey(held->key);
        held->key = nullptr;
    }
    return OpenKeyItself(HKEY_LOCAL_MACHINE, path, access, key);
}
