#pragma once
// The framework's text type: an ANSI string that owns its storage, with the
// resource loading and formatting the dialogs use.

#include <windows.h>

#include <cstddef>
#include <string>

class CString {
public:
    // Longest text a CString holds; longer results leave it empty.
    static constexpr size_t kMaxLength = 32767;

    CString() = default;
    CString(LPCSTR text);  // NOLINT: converts like the framework's own

    CString& operator=(LPCSTR text);

    operator LPCSTR() const { return text_.c_str(); }
    LPCSTR GetString() const { return text_.c_str(); }
    // Read by the tests only: the launcher passes its texts on whole.
    int GetLength() const { return static_cast<int>(text_.size()); }
    [[nodiscard]] bool IsEmpty() const { return text_.empty(); }
    void Empty() { text_.clear(); }

    // String resource `id` of the program's module. FALSE, and the text left
    // empty, when there is no such string (or it does not fit).
    BOOL LoadString(UINT id);

    // printf-style formatting; the text is empty when the result is too long.
    void Format(LPCSTR format, ...);

    // Message formatting: inserts are numbered, "%1" or "%1!d!" with a printf
    // type between the exclamation marks. Empty when the format is invalid.
    void FormatMessage(LPCSTR format, ...);

    friend bool operator==(const CString& a, LPCSTR b);

private:
    std::string text_;
};
