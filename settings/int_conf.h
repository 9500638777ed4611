#pragma once
// The integer setting: a 32-bit number with a default and an optional
// permitted range, read when it is constructed and written whenever it
// changes.

#include <cstdint>

#include "settings/conf_value.h"

class IntConf {
public:
    // Reads the stored number at once; when none is readable the default is
    // taken and stored as a default.
    IntConf(const char* section, const char* valueName, int32_t defaultNumber);
    ~IntConf() = default;
    IntConf(const IntConf&) = delete;
    IntConf& operator=(const IntConf&) = delete;

    // The number, brought into the range when one is in force.
    int32_t Get() const;

    // Writes `v` at once when it differs from the current number; a number
    // that had to be brought into the range is stored as a default.
    void Set(int32_t v);

    // Puts the range [low, high] in force; equal bounds mean no range. The
    // current number is left as it is: Get and Set apply the range. None of
    // the launcher's own settings has a range; only the tests set one.
    void SetRange(int32_t low, int32_t high);

private:
    int32_t value;
    int32_t defaultValue;
    int32_t minValue;
    int32_t maxValue;
    ConfValue slot;
};

// The number a slot's last read holds: a REG_DWORD as a little-endian signed
// number (a shorter one zero-extended, the bytes past the fourth ignored), a
// REG_SZ as TextToInt reads it: atoi's digits, a number out of range held at
// the nearer limit. False for every other type.
// Nothing past the length the read returned is looked at.
[[nodiscard]] bool NumberFromSlot(const ConfValue& slot, int32_t& number);
