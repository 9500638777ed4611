#include "settings/conf_value.h"

#include <cstdlib>
#include <cstring>

#include "common/registry.h"
#include "common/scoped.h"
#include "common/text.h"
#include "settings/config_roots.h"

namespace {

void* (*g_allocate)(size_t) = nullptr;

unsigned char* Allocate(size_t bytes) {
    void* block = g_allocate != nullptr ? g_allocate(bytes) : malloc(bytes);
    return static_cast<unsigned char*>(block);
}

// What an existing per-user copy is opened with when a machine-wide write
// refreshes it.
constexpr REGSAM kRefreshAccess = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                                  KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | WRITE_DAC;

// "<root>\<section>", false when the two do not fit together.
bool SectionPath(const char* root, const char* section,
                 char (&path)[kSettingRootCapacity + kSettingNameCapacity]) {
    return section[0] != '\0' && FormatText(path, sizeof(path), "%s\\%s", root, section);
}

// Opens root below `hive` and the section key below it, both with `access`.
// In the user's own hive, whose keys are the user's, one path opens the
// section in one call to the registry instead of two openings and a
// closing.
bool OpenSection(HKEY hive, const char* root, const char* section, REGSAM access,
                 unique_hkey& sectionKey) {
    char path[kSettingRootCapacity + kSettingNameCapacity];
    if (hive == HKEY_CURRENT_USER && SectionPath(root, section, path)) {
        return OpenKey(hive, path, access, sectionKey);
    }
    unique_hkey rootKey;
    return OpenKey(hive, root, access, rootKey) &&
           OpenKey(rootKey.get(), section, access, sectionKey);
}

// The reads in progress that share their section key; null when none.
SharedSectionReads* g_sharedReads = nullptr;

// Creates (or opens) root and section below `hive` and sets the value there.
// A section whose reads share a key opened to set values as well takes the
// value through that key; one deleted meanwhile is made anew, as for any
// write.
bool SetValueIn(HKEY hive, const char* root, const char* section, REGSAM access, const char* name,
                DWORD type, const void* bytes, DWORD length) {
    const HKEY shared = access == KEY_WRITE && g_sharedReads != nullptr
                            ? g_sharedReads->FindWritable(hive, root, section)
                            : nullptr;
    if (shared != nullptr && RegSetValueExA(shared, name, 0, type, static_cast<const BYTE*>(bytes),
                                            length) == ERROR_SUCCESS) {
        return true;
    }
    unique_hkey rootKey;
    if (!CreateKey(hive, root, access, rootKey)) {
        return false;
    }
    unique_hkey sectionKey;
    if (!CreateKey(rootKey.get(), section, access, sectionKey)) {
        return false;
    }
    return RegSetValueExA(sectionKey.get(), name, 0, type, static_cast<const BYTE*>(bytes),
                          length) == ERROR_SUCCESS;
}

}  // namespace

SharedSectionReads::SharedSectionReads() {
    if (g_sharedReads == nullptr) {
        g_sharedReads = this;
    }
}

SharedSectionReads::~SharedSectionReads() {
    if (g_sharedReads == this) {
        g_sharedReads = nullptr;
    }
}

void SharedSectionReads::LetGo() {
    if (g_sharedReads != nullptr) {
        g_sharedReads->key_.reset();
        g_sharedReads->lettingGo_ = true;
    }
}

HKEY SharedSectionReads::Find(HKEY hive, const char* root, const char* section) const {
    const bool same =
        key_ && hive == hive_ && strcmp(root, root_) == 0 && _stricmp(section, section_) == 0;
    return same ? key_.get() : nullptr;
}

HKEY SharedSectionReads::FindWritable(HKEY hive, const char* root, const char* section) const {
    return writable_ ? Find(hive, root, section) : nullptr;
}

bool SharedSectionReads::OpenAndKeep(HKEY hive, const char* root, const char* section,
                                     unique_hkey& key) {
    // The user's own settings are opened to set values too, so that a
    // write of the same operation needs no opening of its own; where the
    // key lets its reader only read, it is shared for reading alone.
    bool writable = false;
    if (hive == HKEY_CURRENT_USER) {
        writable = OpenSection(hive, root, section, KEY_READ | KEY_SET_VALUE, key);
        if (!writable && GetLastError() != ERROR_ACCESS_DENIED) {
            return false;
        }
    }
    if (!writable && !OpenSection(hive, root, section, KEY_READ, key)) {
        return false;
    }
    Keep(hive, root, section, key, writable);
    return true;
}

void SharedSectionReads::Keep(HKEY hive, const char* root, const char* section, unique_hkey& key,
                              bool writable) {
    key_.reset();
    writable_ = false;
    if (lettingGo_ || !CopyText(root_, root) || !CopyText(section_, section)) {
        return;
    }
    hive_ = hive;
    key_ = std::move(key);
    writable_ = writable;
}

namespace conf_value_testing {
void SetAllocator(void* (*allocate)(size_t)) {
    g_allocate = allocate;
}
}  // namespace conf_value_testing

ConfValue::ConfValue(const char* sectionName, const char* name) {
    namesFit_ = CopyText(section, sectionName) && CopyText(valueName, name);
    if (!namesFit_) {
        section[0] = '\0';
        valueName[0] = '\0';
    }
    data = Allocate(4);
    if (data != nullptr) {
        capacity_ = 4;
        size = 4;
    }
}

ConfValue::~ConfValue() {
    free(data);
}

bool ConfValue::Read() {
    bool found = false;
    if (namesFit_ && data != nullptr) {
        const char* root = g_configRoot;
        found =
            ReadFrom(HKEY_CURRENT_USER, root) || (!userOnly && ReadFrom(HKEY_LOCAL_MACHINE, root));
    }
    if (!found) {
        type = 0;
        size = 0;
    }
    return found;
}

bool ConfValue::ReadFrom(HKEY hive, const char* root) {
    unique_hkey sectionKey;
    HKEY shared = g_sharedReads != nullptr ? g_sharedReads->Find(hive, root, section) : nullptr;
    if (shared == nullptr) {
        if (g_sharedReads == nullptr) {
            if (!OpenSection(hive, root, section, KEY_READ, sectionKey)) {
                return false;
            }
        } else {
            if (!g_sharedReads->OpenAndKeep(hive, root, section, sectionKey)) {
                return false;
            }
            shared = g_sharedReads->Find(hive, root, section);
        }
    }
    const HKEY key = shared != nullptr ? shared : sectionKey.get();
    LONG status = FirstQuery(key);
    if (status == ERROR_MORE_DATA) {
        // One larger block and one more try; a value that grew again in
        // between makes this hive count as failed.
        if (!Grow(size)) {
            return false;
        }
        status = Query(key);
    }
    return status == ERROR_SUCCESS;
}

LONG ConfValue::Query(HKEY sectionKey) {
    // The capacity passed is the block's, never a length left by an earlier
    // query, so the registry cannot be told the block is larger than it is.
    DWORD length = capacity_;
    DWORD valueType = 0;
    LONG status = RegQueryValueExA(sectionKey, valueName, nullptr, &valueType, data, &length);
    type = valueType;
    size = length;
    return status;
}

LONG ConfValue::FirstQuery(HKEY sectionKey) {
    if (capacity_ >= kFirstQueryCapacity) {
        return Query(sectionKey);
    }
    // A text setting rarely fits the first small block: the value is had in
    // one query into room on the stack and then kept in a block of its own
    // length, as a second query would have left it, without asking the
    // registry twice.
    unsigned char room[kFirstQueryCapacity];
    DWORD length = sizeof(room);
    DWORD valueType = 0;
    LONG status = RegQueryValueExA(sectionKey, valueName, nullptr, &valueType, room, &length);
    type = valueType;
    size = length;
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (length > capacity_ && !Grow(length)) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    memcpy(data, room, length);
    return status;
}

bool ConfValue::Grow(DWORD needed) {
    // The new block is had before the old one goes, so a failed allocation
    // leaves the slot with a usable block for the next hive.
    unsigned char* block = Allocate(needed);
    if (block == nullptr) {
        return false;
    }
    free(data);
    data = block;
    capacity_ = needed;
    return true;
}

bool ConfValue::GetString(char* out, size_t capacity) const {
    if (type != REG_SZ || data == nullptr || capacity == 0) {
        return false;
    }
    const char* text = reinterpret_cast<const char*>(data);
    size_t length = DataLength();
    (void)CopyTextCut(out, capacity, text, length);
    if (out[0] == '"') {
        // One leading quote takes the last character with it, whatever that
        // is: "abc" gives abc, and "abc gives ab.
        (void)CopyTextCut(out, capacity, text + 1, length - 1);
        size_t copied = strlen(out);
        if (copied > 0) {
            out[copied - 1] = '\0';
        }
    }
    return true;
}

bool ConfValue::Write(DWORD valueType, const void* bytes, DWORD length, bool asDefault) {
    if (!namesFit_) {
        return false;
    }
    if (!asDefault) {
        return WriteUnder(g_configRoot, valueType, bytes, length);
    }
    // A default goes under the current root as well, but only the write
    // under the defaults' root says whether the machine-wide value was stored.
    (void)WriteUnder(g_configRoot, valueType, bytes, length);
    return WriteUnder(g_configDefRoot, valueType, bytes, length);
}

bool ConfValue::WriteUnder(const char* root, DWORD valueType, const void* bytes,
                           DWORD length) const {
    bool machineDone = !userOnly && SetValueIn(HKEY_LOCAL_MACHINE, root, section, KEY_WRITE,
                                               valueName, valueType, bytes, length);
#if defined(_WIN64)
    if (machineDone && mirror32) {
        (void)SetValueIn(HKEY_LOCAL_MACHINE, root, section, KEY_WRITE | KEY_WOW64_32KEY, valueName,
                         valueType, bytes, length);
    }
#endif
    if (machineDone) {
        RefreshUserCopy(root, bytes, length);
    } else {
        (void)SetValueIn(HKEY_CURRENT_USER, root, section, KEY_WRITE, valueName, valueType, bytes,
                         length);
    }
    return machineDone;
}

void ConfValue::RefreshUserCopy(const char* root, const void* bytes, DWORD length) const {
    unique_hkey sectionKey;
    if (!OpenSection(HKEY_CURRENT_USER, root, section, kRefreshAccess, sectionKey)) {
        return;
    }
    // The copy keeps its own type: only its bytes follow the machine-wide value.
    DWORD existingType = 0;
    if (RegQueryValueExA(sectionKey.get(), valueName, nullptr, &existingType, nullptr, nullptr) !=
        ERROR_SUCCESS) {
        return;
    }
    (void)RegSetValueExA(sectionKey.get(), valueName, 0, existingType,
                         static_cast<const BYTE*>(bytes), length);
}
