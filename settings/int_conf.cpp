#include "settings/int_conf.h"

#include <windows.h>

#include <cstring>

#include "common/text.h"

IntConf::IntConf(const char* section, const char* valueName, int32_t defaultNumber)
    : value(defaultNumber),
      defaultValue(defaultNumber),
      minValue(0),
      maxValue(0),
      slot(section, valueName) {
    slot.userOnly = true;
    if (slot.Read() && NumberFromSlot(slot, value)) {
        return;
    }
    value = defaultValue;
    (void)slot.Write(REG_DWORD, &defaultValue, sizeof(defaultValue), true);
}

int32_t IntConf::Get() const {
    if (minValue == maxValue) {
        return value;
    }
    if (value < minValue) {
        return minValue;
    }
    if (value > maxValue) {
        return maxValue;
    }
    return value;
}

void IntConf::Set(int32_t v) {
    if (v == value) {
        return;
    }
    value = v;
    bool clamped = false;
    if (minValue != maxValue) {
        if (value < minValue) {
            value = minValue;
            clamped = true;
        }
        if (value > maxValue) {
            value = maxValue;
            clamped = true;
        }
    }
    (void)slot.Write(REG_DWORD, &value, sizeof(value), clamped);
}

void IntConf::SetRange(int32_t low, int32_t high) {
    minValue = low;
    maxValue = high;
}

bool NumberFromSlot(const ConfValue& slot, int32_t& number) {
    const DWORD length = slot.DataLength();
    if (slot.type == REG_DWORD) {
        uint32_t bits = 0;
        for (DWORD i = 0; i < length && i < 4; ++i) {
            bits |= static_cast<uint32_t>(slot.data[i]) << (8 * i);
        }
        number = static_cast<int32_t>(bits);
        return true;
    }
    if (slot.type == REG_SZ) {
        number = TextToInt(reinterpret_cast<const char*>(slot.data), length);
        return true;
    }
    return false;
}
