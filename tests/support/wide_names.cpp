#include "tests/support/wide_names.h"

#include <vector>

namespace testwide {

namespace {
std::wstring Parent(const std::wstring& path) {
    size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::string Convert(UINT codePage, DWORD flags, const std::wstring& wide) {
    if (wide.empty()) {
        return std::string();
    }
    int length = static_cast<int>(wide.size());
    int bytes =
        WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) {
        WideCharToMultiByte(codePage, flags, wide.data(), length, &out[0], bytes, nullptr, nullptr);
    }
    return out;
}
}  // namespace

std::wstring Widen(const std::string& ansi) {
    if (ansi.empty()) {
        return std::wstring();
    }
    int length = static_cast<int>(ansi.size());
    int chars = MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, nullptr, 0);
    std::wstring out(static_cast<size_t>(chars > 0 ? chars : 0), L'\0');
    if (chars > 0) {
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, &out[0], chars);
    }
    return out;
}

std::string Narrow(const std::wstring& wide) {
    return Convert(CP_ACP, WC_NO_BEST_FIT_CHARS, wide);
}

std::string Utf8(const std::wstring& wide) {
    return Convert(CP_UTF8, 0, wide);
}

wchar_t LetterOutsideCodePage() {
    // Ł and ź (Polish), Ж (Cyrillic), 中 (Chinese): no single code page
    // holds them all.
    for (wchar_t letter : {L'\u0141', L'\u017A', L'\u0416', L'\u4E2D'}) {
        char bytes[8];
        BOOL usedDefault = FALSE;
        int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &letter, 1, bytes,
                                         sizeof(bytes), nullptr, &usedDefault);
        if (length <= 0 || usedDefault) {
            return letter;
        }
    }
    return 0;
}

std::wstring FolderNameWith(wchar_t letter) {
    return std::wstring(L"Ondrel ") + letter + L"\u00F3d\u017A";
}

bool MakeDirs(const std::wstring& path) {
    if (path.empty() || Exists(path)) {
        return true;
    }
    // A parent that could not be made shows as this folder's failure.
    (void)MakeDirs(Parent(path));
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool RemoveTree(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        return DeleteFileW(path.c_str()) != 0;
    }
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") {
                // What stays behind makes the folder's own removal fail.
                (void)RemoveTree(path + L"\\" + name);
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return RemoveDirectoryW(path.c_str()) != 0;
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WriteFile(const std::wstring& path, const std::string& bytes) {
    // A folder that could not be made shows as the file's failure.
    (void)MakeDirs(Parent(path));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    bool ok =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    return CloseHandle(file) && ok;
}

bool Copy(const std::wstring& from, const std::wstring& to) {
    (void)MakeDirs(Parent(to));
    return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
}

ScopedTree::ScopedTree(std::wstring path) : path_(std::move(path)) {
    // A tree that could not be made fails the test's first write into it;
    // one left behind is found by the run's final check of the test roots.
    (void)RemoveTree(path_);
    (void)MakeDirs(path_);
}

ScopedTree::~ScopedTree() {
    (void)RemoveTree(path_);
}

}  // namespace testwide
