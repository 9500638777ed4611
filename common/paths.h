#pragma once
// The program's own folder, the user's and the machine's data folders, and
// the joining of folder and file names.

#include <windows.h>

#include <cstddef>

// Capacity of the launcher's file-path buffers, those the joins and module
// paths here fill, and so the longest path the suite's files may have.
// Buffers for what the system hands over whole take MAX_PATH (260): a
// module's own path, a registry value read whole; a profile's texts take
// kCadTextCapacity (200).
constexpr size_t kPathCapacity = 256;

// The full file name of `module` (nullptr: the executable) as the file
// functions give it. False, with `out` empty (when it has room at all), when
// the name cannot be had whole: it does not fit `capacity`, so the system
// cuts it (and older systems leave it without a terminator), or the system
// gives none. The letters are not checked against the code page here; see
// GetModuleDir.
[[nodiscard]] bool GetModulePath(HMODULE module, char* out, size_t capacity);

// Folder of the running executable, without a trailing backslash. The buffer
// starts out as the current directory and is then overwritten with the
// executable's full path, cut at its last backslash. False when the
// executable's path could not be had whole: it does not fit `capacity`, or
// its name holds letters that the code page of the file functions cannot
// hold, so the text handed back (with '?' or a look-alike in their place)
// names no folder or another one. The text left behind is then not the
// launcher's folder: empty for a path that does not fit, the stand-in's
// folder for letters the code page cannot hold.
[[nodiscard]] bool GetModuleDir(char* out, size_t capacity);

// True when the executable's full name survives the code page of the file
// functions letter for letter, however long it is: tells the two reasons of
// a failing GetModuleDir apart.
[[nodiscard]] bool ModuleNameFitsCodePage();

// The launcher's folder for a message to the user, taken from its
// wide-character name: letters that the code page cannot hold are shown as
// '?'. Only ever shown, never used to open anything. False when it does not
// fit `capacity`.
[[nodiscard]] bool GetModuleDirForDisplay(char* out, size_t capacity);

// A folder given whole: from a drive's root ("C:\...") or on a network share
// ("\\server\share", possibly followed by "\..."). Anything else (empty,
// "ZW", "C:ZW", "\ZW") would be looked up from whatever the current
// directory happens to be.
[[nodiscard]] bool IsAbsoluteFolder(const char* path);

// The user's local application data folder, as %LOCALAPPDATA% names it:
// the folder administrators are told to look in. The variable is used when
// it holds a folder given whole, as IsAbsoluteFolder takes it ("C:\..." or
// "\\server\share..."), and fits. Otherwise (unset, relative, too long) the
// shell's own lookup, which a start would rather not pay for: it reads
// several registry keys. False when neither gives a folder.
[[nodiscard]] bool GetLocalAppDataFolder(wchar_t (&out)[MAX_PATH]);

// The machine's application data folder, as %ProgramData% names it, by the
// same rule: the folder every account shares, SYSTEM included.
[[nodiscard]] bool GetProgramDataFolder(wchar_t (&out)[MAX_PATH]);

// Appends `name` to the folder text in `folder`: after a folder ending in a
// backslash the name's leading backslashes are dropped; after any other
// non-empty folder one backslash is put between them unless the name starts
// with one; an empty folder takes the name unchanged. False, with `folder`
// unchanged, when the result does not fit `capacity`.
[[nodiscard]] bool PathJoin(char* folder, size_t capacity, const char* name);

template <size_t N>
[[nodiscard]] bool GetModulePath(HMODULE module, char (&out)[N]) {
    return GetModulePath(module, out, N);
}

template <size_t N>
[[nodiscard]] bool GetModuleDir(char (&out)[N]) {
    return GetModuleDir(out, N);
}

template <size_t N>
[[nodiscard]] bool PathJoin(char (&folder)[N], const char* name) {
    return PathJoin(folder, N, name);
}
