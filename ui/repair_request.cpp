#include "ui/repair_request.h"

#include <cstring>

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";
constexpr size_t kSwitchLength = sizeof(kPrepareSwitch) - 1;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The value of a hexadecimal digit of either case, or -1.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool BeginsWithSwitch(const char* text) {
    for (size_t i = 0; i < kSwitchLength; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != kPrepareSwitch[i]) {
            return false;
        }
    }
    return true;
}

// Decodes the digits from `digits` up to the first blank or the end into
// `name`; false unless they are pairs, at least one, none of them a zero
// byte, and the name fits. `end` receives where the digits stopped.
bool DecodeName(const char* digits, char (&name)[kCadTextCapacity], const char*& end) {
    size_t length = 0;
    const char* p = digits;
    while (*p != '\0' && !IsBlank(*p)) {
        const int high = DigitValue(p[0]);
        const int low = high < 0 || p[1] == '\0' ? -1 : DigitValue(p[1]);
        if (low < 0 || length + 1 >= kCadTextCapacity) {
            return false;
        }
        const int byte = high * 16 + low;
        if (byte == 0) {
            return false;
        }
        name[length++] = static_cast<char>(byte);
        p += 2;
    }
    name[length] = '\0';
    end = p;
    return length > 0;
}

}  // namespace

bool FormatPrepareRequest(const char* name, char (&out)[kPrepareRequestCapacity]) {
    out[0] = '\0';
    const size_t length = name != nullptr ? strnlen(name, kCadTextCapacity) : 0;
    if (length == 0 || length >= kCadTextCapacity) {
        return false;
    }
    memcpy(out, kPrepareSwitch, kSwitchLength);
    char* p = out + kSwitchLength;
    for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        *p++ = kDigits[byte >> 4];
        *p++ = kDigits[byte & 0x0F];
    }
    *p = '\0';
    return true;
}

RequestKind ReadPrepareRequest(const char* tail, char (&name)[kCadTextCapacity]) {
    name[0] = '\0';
    const char* p = tail != nullptr ? tail : "";
    while (IsBlank(*p)) {
        ++p;
    }
    // strnlen keeps the comparison inside a tail shorter than the switch.
    if (strnlen(p, kSwitchLength) < kSwitchLength || !BeginsWithSwitch(p)) {
        return RequestKind::None;
    }
    const char* end = nullptr;
    if (!DecodeName(p + kSwitchLength, name, end)) {
        name[0] = '\0';
        return RequestKind::Malformed;
    }
    while (IsBlank(*end)) {
        ++end;
    }
    if (*end != '\0') {
        name[0] = '\0';
        return RequestKind::Malformed;
    }
    return RequestKind::Prepare;
}
