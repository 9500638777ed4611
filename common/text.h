#pragma once
// Bounded text helpers for the launcher's fixed-size ANSI buffers.
//
// Each one reports whether the whole text fitted. A copy or append that does
// not fit leaves the destination exactly as it was, so a text is never cut
// short without the caller being told.

#include <cstdarg>
#include <cstddef>

[[nodiscard]] bool CopyText(char* dst, size_t capacity, const char* src);
[[nodiscard]] bool AppendText(char* dst, size_t capacity, const char* src);

// Takes at most `length` bytes of `src`, which need not be terminated (registry
// data); stops early at a zero byte. False when the text does not fit.
[[nodiscard]] bool CopyBytesAsText(char* dst, size_t capacity, const char* src, size_t length);

// printf-style formatting. When the result does not fit, `dst` is left empty.
[[nodiscard]] bool FormatText(char* dst, size_t capacity, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// ASCII letters compared without regard to case; every other byte as is.
[[nodiscard]] bool EqualsIgnoringCase(const char* a, const char* b);

template <size_t N>
[[nodiscard]] bool CopyText(char (&dst)[N], const char* src) {
    return CopyText(dst, N, src);
}

template <size_t N>
[[nodiscard]] bool AppendText(char (&dst)[N], const char* src) {
    return AppendText(dst, N, src);
}
