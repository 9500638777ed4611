#include "framework/cstring.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/win_app.h"

CString::CString(LPCSTR text) {
    *this = text;
}

CString& CString::operator=(LPCSTR text) {
    if (text == nullptr) {
        text_.clear();
        return *this;
    }
    size_t length = strnlen(text, kMaxLength + 1);
    if (length > kMaxLength) {
        text_.clear();
    } else {
        text_.assign(text, length);
    }
    return *this;
}

bool operator==(const CString& a, LPCSTR b) {
    return b != nullptr && a.text_ == b;
}

BOOL CString::LoadString(UINT id) {
    text_.clear();
    // Asked for no buffer, the loader hands back the resource text itself
    // (UTF-16, not terminated) and its length, so nothing is ever cut short.
    const WCHAR* resource = nullptr;
    int length = ::LoadStringW(AfxGetResourceHandle(), id, reinterpret_cast<LPWSTR>(&resource), 0);
    if (length <= 0 || resource == nullptr) {
        return FALSE;
    }
    int bytes = ::WideCharToMultiByte(CP_ACP, 0, resource, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0 || static_cast<size_t>(bytes) > kMaxLength) {
        return FALSE;
    }
    text_.resize(static_cast<size_t>(bytes));
    if (::WideCharToMultiByte(CP_ACP, 0, resource, length, &text_[0], bytes, nullptr, nullptr) !=
        bytes) {
        text_.clear();
        return FALSE;
    }
    return TRUE;
}

void CString::Format(LPCSTR format, ...) {
    text_.clear();
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length >= 0 && static_cast<size_t>(length) <= kMaxLength) {
        text_.resize(static_cast<size_t>(length) + 1);
        if (vsnprintf(&text_[0], text_.size(), format, args) == length) {
            text_.resize(static_cast<size_t>(length));
        } else {
            text_.clear();
        }
    }
    va_end(args);
}

void CString::FormatMessage(LPCSTR format, ...) {
    text_.clear();
    va_list args;
    va_start(args, format);
    LPSTR buffer = nullptr;
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                    format, 0, 0, reinterpret_cast<LPSTR>(&buffer), 0, &args);
    va_end(args);
    if (buffer == nullptr) {
        return;
    }
    if (length > 0 && length <= kMaxLength) {
        text_.assign(buffer, length);
    }
    ::LocalFree(buffer);
}
