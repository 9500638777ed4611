#pragma once
// Bounded text helpers for the launcher's fixed-size ANSI buffers.
//
// Each copy, append and format reports whether the whole text fitted. One that does
// not fit leaves the destination exactly as it was, so a text is never cut
// short without the caller being told. The one copy that cuts, CopyTextCut,
// is for texts that must be taken whatever their length, and says so too.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

[[nodiscard]] bool CopyText(char* dst, size_t capacity, const char* src);
[[nodiscard]] bool AppendText(char* dst, size_t capacity, const char* src);

// Takes at most `length` bytes of `src`, which need not be terminated (registry
// data); stops early at a zero byte. False when the text does not fit.
[[nodiscard]] bool CopyBytesAsText(char* dst, size_t capacity, const char* src, size_t length);

// Takes the text as CopyBytesAsText does, but one that does not fit is cut
// to the `capacity - 1` characters that fit instead of being refused: for
// registry data and saved names that the settings store cannot refuse and
// must put into a fixed buffer even when they are longer. Returns false when
// it had to cut. `dst` is left untouched only when `capacity` is 0.
[[nodiscard]] bool CopyTextCut(char* dst, size_t capacity, const char* src, size_t length);

// printf-style formatting. When the result does not fit, `dst` is left empty.
[[nodiscard]] bool FormatText(char* dst, size_t capacity, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// ASCII letters compared without regard to case; every other byte as is.
[[nodiscard]] bool EqualsIgnoringCase(const char* a, const char* b);

// atoi over at most `length` bytes of `text`, stopping at a zero byte; a
// number out of range gives INT32_MAX or INT32_MIN.
int32_t TextToInt(const char* text, size_t length);

template <size_t N>
[[nodiscard]] bool CopyText(char (&dst)[N], const char* src) {
    return CopyText(dst, N, src);
}

template <size_t N>
[[nodiscard]] bool AppendText(char (&dst)[N], const char* src) {
    return AppendText(dst, N, src);
}

template <size_t N>
[[nodiscard]] bool CopyTextCut(char (&dst)[N], const char* src, size_t length) {
    return CopyTextCut(dst, N, src, length);
}
