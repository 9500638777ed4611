#include "settings/int_conf.h"

#include <windows.h>

#include <climits>
#include <cstring>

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

namespace {
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
}  // namespace

int32_t TextToInt(const char* text, size_t length) {
    size_t i = 0;
    while (i < length && IsSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulated as a magnitude one past INT32_MAX at most, so INT32_MIN
    // is reachable and nothing overflows.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t magnitude = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit) {
            magnitude = limit;
        }
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}
