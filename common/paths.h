#pragma once
// The launcher's folder and the joining of folder and file names.

#include <cstddef>

// Capacity of every file-path buffer of the launcher.
constexpr size_t kPathCapacity = 256;

// Folder of the running executable, without a trailing backslash. The buffer
// starts out as the current directory and is then overwritten with the
// executable's full path, cut at its last backslash. False when the
// executable's path could not be had whole (it does not fit `capacity`); the
// text left behind is then not the launcher's folder.
[[nodiscard]] bool GetModuleDir(char* out, size_t capacity);

// Appends `name` to the folder text in `folder`: after a folder ending in a
// backslash the name's leading backslashes are dropped; after any other
// non-empty folder one backslash is put between them unless the name starts
// with one; an empty folder takes the name unchanged. False, with `folder`
// unchanged, when the result does not fit `capacity`.
[[nodiscard]] bool PathJoin(char* folder, size_t capacity, const char* name);

template <size_t N>
[[nodiscard]] bool GetModuleDir(char (&out)[N]) {
    return GetModuleDir(out, N);
}

template <size_t N>
[[nodiscard]] bool PathJoin(char (&folder)[N], const char* name) {
    return PathJoin(folder, N, name);
}
