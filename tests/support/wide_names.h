#pragma once
// Files and folders whose names the ANSI code page cannot hold, as a user
// with a name like "Łódź" in a folder has them. Made and removed with the
// wide-character functions only: the ANSI ones would see '?' in place of
// those letters and miss them.

#include <windows.h>

#include <string>

namespace testwide {

// An ANSI text (the tests' own paths) in wide characters.
std::wstring Widen(const std::string& ansi);
// A wide text as the ANSI functions see it: letters the code page cannot
// hold come out as '?'.
std::string Narrow(const std::wstring& wide);
// UTF-8, as the end-to-end tests read other processes' window texts.
std::string Utf8(const std::wstring& wide);

// A letter that this system's ANSI code page cannot hold, not even by a
// look-alike; 0 when it holds every candidate.
wchar_t LetterOutsideCodePage();
// "Ondrel " and three letters as in "Łódź", at least one of them `letter`.
std::wstring FolderNameWith(wchar_t letter);

[[nodiscard]] bool MakeDirs(const std::wstring& path);
[[nodiscard]] bool RemoveTree(const std::wstring& path);
[[nodiscard]] bool Exists(const std::wstring& path);
[[nodiscard]] bool WriteFile(const std::wstring& path, const std::string& bytes);
// Copies a file, creating the destination's folders.
[[nodiscard]] bool Copy(const std::wstring& from, const std::wstring& to);

// A folder of the caller's choosing, removed with all it holds when the
// object goes.
class ScopedTree {
public:
    explicit ScopedTree(std::wstring path);
    ~ScopedTree();
    ScopedTree(const ScopedTree&) = delete;
    ScopedTree& operator=(const ScopedTree&) = delete;
    const std::wstring& path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
};

}  // namespace testwide
