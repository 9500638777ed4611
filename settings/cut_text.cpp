#include "settings/cut_text.h"

#include <cstring>

bool CopyTextCut(char* dst, size_t capacity, const char* src, size_t length) {
    if (capacity == 0) {
        return false;
    }
    size_t textLength = strnlen(src, length);
    bool whole = textLength < capacity;
    if (!whole) {
        textLength = capacity - 1;
    }
    memmove(dst, src, textLength);
    dst[textLength] = '\0';
    return whole;
}
