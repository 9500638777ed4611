#include "common/text.h"

#include <cstdio>
#include <cstring>

namespace {

// What a text that does not fit its buffer becomes.
enum class TooLong { Refuse, Cut };

// The copy behind CopyBytesAsText and CopyTextCut. The text at `src` ends at
// its first zero byte or after `length` bytes. It is copied with its
// terminator when it fits `capacity`; otherwise it is refused, with `dst`
// left as it was, or cut to the `capacity - 1` characters that fit. True
// when the whole text fitted.
bool CopyBoundedText(char* dst, size_t capacity, const char* src, size_t length, TooLong tooLong) {
    if (capacity == 0) {
        return false;
    }
    size_t textLength = strnlen(src, length);
    const bool whole = textLength < capacity;
    if (!whole) {
        if (tooLong == TooLong::Refuse) {
            return false;
        }
        textLength = capacity - 1;
    }
    memmove(dst, src, textLength);
    dst[textLength] = '\0';
    return whole;
}

}  // namespace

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
    return CopyBoundedText(dst, capacity, src, length, TooLong::Refuse);
}

bool CopyTextCut(char* dst, size_t capacity, const char* src, size_t length) {
    return CopyBoundedText(dst, capacity, src, length, TooLong::Cut);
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

// The white space atoi skips: blank, tab, line feed, vertical tab, form
// feed and carriage return.
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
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
