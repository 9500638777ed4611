#pragma once
// Copying texts the settings store cannot refuse: registry data and saved
// names that must go into a fixed buffer even when they are longer.

#include <cstddef>

// Copies the text at `src`, which ends at its first zero byte or after
// `length` bytes, whichever comes first, into `dst` and cuts it to the
// `capacity - 1` characters that fit. Returns false when it had to cut.
// `dst` is left untouched only when `capacity` is 0.
bool CopyTextCut(char* dst, size_t capacity, const char* src, size_t length);

template <size_t N>
bool CopyTextCut(char (&dst)[N], const char* src, size_t length) {
    return CopyTextCut(dst, N, src, length);
}
