#pragma once
// One setting's value in the registry: where it lives (the current settings
// root, then the setting's section key and value name), the raw data last
// read for it, and how it is written.
//
// A value is looked for per-user first and machine-wide second. A write goes
// under `g_configRoot` (and, for a default, a second time under
// `g_configDefRoot`), either per-user only or machine-wide with a refresh of
// an existing per-user copy, so that copy cannot hide the new value.

#include <windows.h>

#include <cstddef>

#include "common/scoped.h"

// Capacity of a section or value name, terminator included.
constexpr size_t kSettingNameCapacity = 100;
// Room for a settings root as a shared read notes it.
constexpr size_t kSettingRootCapacity = 100;

class ConfValue {
public:
    // Names longer than 99 characters are refused rather than cut, since a
    // cut name would address another value: the slot then reads nothing and
    // writes nothing (see NamesFit).
    ConfValue(const char* sectionName, const char* name);
    ~ConfValue();
    ConfValue(const ConfValue&) = delete;
    ConfValue& operator=(const ConfValue&) = delete;

    // Both names were taken whole. Read by the tests only: a slot whose names
    // were cut reads and writes nothing, which is all the launcher needs.
    [[nodiscard]] bool NamesFit() const { return namesFit_; }

    // Loads the value into `data`, `type` and `size`; true when a copy was
    // found. The first hive holding a readable value wins, whatever its type.
    // A failed read leaves `type` and `size` 0.
    [[nodiscard]] bool Read();

    // When the value read is a REG_SZ, copies its text into `out` and
    // returns true; otherwise returns false and leaves `out` alone. A text
    // that opens with a double quote loses it and its last character, closing
    // quote or not. The text ends at its first zero byte or at the length
    // read, and is cut to what `out` holds.
    [[nodiscard]] bool GetString(char* out, size_t capacity) const;
    template <size_t N>
    [[nodiscard]] bool GetString(char (&out)[N]) const {
        return GetString(out, N);
    }

    // Stores `length` bytes of `valueType`. Returns whether the machine-wide
    // value was stored: always false for a per-user slot.
    [[nodiscard]] bool Write(DWORD valueType, const void* bytes, DWORD length, bool asDefault);

    // Bytes of `data` that hold what the last successful read returned.
    DWORD DataLength() const { return size < capacity_ ? size : capacity_; }
    // Size of the block behind `data`.
    DWORD Capacity() const { return capacity_; }

    char section[kSettingNameCapacity];
    char valueName[kSettingNameCapacity];
    DWORD type = 0;  // registry type of the value read; 0 when none
    DWORD size = 0;  // length in bytes the registry reported for it
    unsigned char* data = nullptr;
    bool userOnly = false;  // HKEY_LOCAL_MACHINE is neither read nor written
    bool mirror32 = false;  // 64-bit build: repeat a machine-wide write in the 32-bit view

private:
    [[nodiscard]] bool ReadFrom(HKEY hive, const char* root);
    LONG Query(HKEY sectionKey);
    // The first query of a read: a value of up to kFirstQueryCapacity bytes
    // is read whole at once, whatever the block holds so far.
    LONG FirstQuery(HKEY sectionKey);
    static constexpr DWORD kFirstQueryCapacity = 512;
    [[nodiscard]] bool Grow(DWORD needed);
    // Write's work under one settings root: machine-wide, followed by the
    // 32-bit view when asked and by an existing per-user copy; per-user
    // instead when the slot is per-user only or the machine-wide write
    // failed. True when the machine-wide value was stored.
    [[nodiscard]] bool WriteUnder(const char* root, DWORD valueType, const void* bytes,
                                  DWORD length) const;
    void RefreshUserCopy(const char* root, const void* bytes, DWORD length) const;

    DWORD capacity_ = 0;
    bool namesFit_ = false;
};

// While alive, the reads of one operation that look in the same section,
// under the same root and in the same hive, share the section key the first
// of them opened, instead of each opening the root and the section again:
// what each read finds is the same. The key is closed when this goes. A
// key of the user's own is opened to set values as well, and a write of the
// same section in the same scope sets its value through it: one call
// instead of creating both keys, setting and closing them.
// Made while another is alive, it adds nothing: the outer one serves the
// reads of both. On the thread of the settings only.
class SharedSectionReads {
public:
    SharedSectionReads();
    ~SharedSectionReads();
    SharedSectionReads(const SharedSectionReads&) = delete;
    SharedSectionReads& operator=(const SharedSectionReads&) = delete;

    // Closes the key the reads in progress share, and shares none from now
    // on until they end: for a moment after which no setting is read.
    static void LetGo();

    // The key kept for `section` below `root` in `hive`; null when none.
    [[nodiscard]] HKEY Find(HKEY hive, const char* root, const char* section) const;
    // The same, only when that key was opened to set values too.
    [[nodiscard]] HKEY FindWritable(HKEY hive, const char* root, const char* section) const;
    // Opens the section for the reads to share and keeps it in place of any
    // key kept before; false when it cannot be opened for reading. A root or
    // section too long to note is not kept, and the key is left in `key`.
    [[nodiscard]] bool OpenAndKeep(HKEY hive, const char* root, const char* section,
                                   unique_hkey& key);

private:
    void Keep(HKEY hive, const char* root, const char* section, unique_hkey& key, bool writable);

    bool lettingGo_ = false;
    bool writable_ = false;  // the kept key may set values
    HKEY hive_ = nullptr;
    char root_[kSettingRootCapacity] = "";
    char section_[kSettingNameCapacity] = "";
    unique_hkey key_;
};

namespace conf_value_testing {
// Replaces the allocator of the slots' data blocks, so tests can make an
// allocation fail; nullptr brings back malloc.
void SetAllocator(void* (*allocate)(size_t));
}  // namespace conf_value_testing
