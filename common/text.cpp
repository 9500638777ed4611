#include "common/text.h"

#include <cstdio>
#include <cstring>

bool CopyText(char* dst, size_t capacity, const char* src) {
    size_t length = strlen(src);
    if (length >= capacity) {
        return false;
    }
    memmove(dst, src, length + 1);
    return true;
}

bool AppendText(char* dst, size_t capacity, const char* src) {
    size_t used = strnlen(dst, capacity);
    if (used >= capacity) {
        return false;
    }
    return CopyText(dst + used, capacity - used, src);
}

bool CopyBytesAsText(char* dst, size_t capacity, const char* src, size_t length) {
    size_t textLength = strnlen(src, length);
    if (textLength >= capacity) {
        return false;
    }
    memmove(dst, src, textLength);
    dst[textLength] = '\0';
    return true;
}

bool FormatText(char* dst, size_t capacity, const char* format, ...) {
    if (capacity == 0) {
        return false;
    }
    va_list args;
    va_start(args, format);
    int written = vsnprintf(dst, capacity, format, args);
    va_end(args);
    if (written < 0 || static_cast<size_t>(written) >= capacity) {
        dst[0] = '\0';
        return false;
    }
    return true;
}

namespace {
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

bool EqualsIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (LowerAscii(*a) != LowerAscii(*b)) {
            return false;
        }
        if (*a == '\0') {
            return true;
        }
    }
}
