#include "common/paths.h"

#include <windows.h>

#include <direct.h>
#include <shlobj.h>
#include <cstring>
#include <cwchar>

#include "common/scoped.h"
#include "common/system_libraries.h"
#include "common/text.h"

namespace {

// Room for the executable's name in the checks below: more than any name
// the file-path buffers can take, so a name that fits them is always seen
// whole here.
constexpr DWORD kNameCapacity = 1024;

// The code page in which the file functions hand out names.
UINT FileNameCodePage() {
    return AreFileApisANSI() ? CP_ACP : CP_OEMCP;
}

// `ansi` read back into wide characters is exactly the executable's
// wide-character name. A letter the code page cannot hold comes back as '?'
// or as a look-alike, and then the two differ.
bool IsTheModulesName(const char* ansi) {
    const size_t length = strlen(ansi);
    wchar_t wide[kNameCapacity];
    DWORD wideLength = GetModuleFileNameW(nullptr, wide, kNameCapacity);
    if (wideLength == 0 || wideLength >= kNameCapacity) {
        return false;
    }
    wchar_t back[kNameCapacity];
    int backLength = MultiByteToWideChar(FileNameCodePage(), MB_ERR_INVALID_CHARS, ansi,
                                         static_cast<int>(length), back, kNameCapacity);
    return backLength == static_cast<int>(wideLength) && wmemcmp(back, wide, wideLength) == 0;
}

void CutAtLastBackslash(char* path) {
    char* lastBackslash = strrchr(path, '\\');
    if (lastBackslash != nullptr) {
        *lastBackslash = '\0';
    }
}

template <typename Char>
bool IsAsciiLetter(Char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Skips one non-empty name up to the next backslash or the end; null when
// the name is empty.
template <typename Char>
const Char* SkipName(const Char* text) {
    const Char* end = text;
    while (*end != '\0' && *end != '\\') {
        ++end;
    }
    return end == text ? nullptr : end;
}

// A folder given whole, in either spelling of text (see IsAbsoluteFolder).
template <typename Char>
bool IsWholeFolder(const Char* path) {
    if (IsAsciiLetter(path[0]) && path[1] == ':' && path[2] == '\\') {
        return true;
    }
    if (path[0] != '\\' || path[1] != '\\') {
        return false;
    }
    const Char* afterServer = SkipName(path + 2);
    return afterServer != nullptr && *afterServer == '\\' && SkipName(afterServer + 1) != nullptr;
}

}  // namespace

bool GetModulePath(HMODULE module, char* out, size_t capacity) {
    if (capacity == 0) {
        return false;
    }
    const DWORD room = capacity < MAXDWORD ? static_cast<DWORD>(capacity) : MAXDWORD;
    DWORD length = GetModuleFileNameA(module, out, room);
    // A length equal to the room given means the name was cut (and, on
    // older systems, left without a terminator).
    if (length == 0 || length >= room) {
        out[0] = '\0';
        return false;
    }
    return true;
}

bool GetModuleDir(char* out, size_t capacity) {
    if (capacity == 0) {
        return false;
    }
    out[0] = '\0';
    if (_getcwd(out, static_cast<int>(capacity)) == nullptr) {
        out[0] = '\0';
    }
    if (!GetModulePath(nullptr, out, capacity)) {
        return false;
    }
    // Looked at before the cut: the name must be the executable's own, not
    // a stand-in for it that the file functions would take for another.
    bool faithful = IsTheModulesName(out);
    CutAtLastBackslash(out);
    return faithful;
}

bool ModuleNameFitsCodePage() {
    char name[kNameCapacity];
    return GetModulePath(nullptr, name) && IsTheModulesName(name);
}

bool GetModuleDirForDisplay(char* out, size_t capacity) {
    wchar_t wide[kNameCapacity];
    DWORD wideLength = GetModuleFileNameW(nullptr, wide, kNameCapacity);
    if (capacity == 0 || wideLength == 0 || wideLength >= kNameCapacity) {
        return false;
    }
    // No look-alikes: a '?' shows plainly which letters are the trouble.
    int length =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, static_cast<int>(wideLength), out,
                            static_cast<int>(capacity - 1), nullptr, nullptr);
    if (length <= 0) {
        out[0] = '\0';
        return false;
    }
    out[length] = '\0';
    CutAtLastBackslash(out);
    return true;
}

namespace {

using GetFolderPathFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);

// The shell's folder `csidl`. The shell's library is loaded by name, only
// here: imported, it would be loaded with every program that names a
// folder, and with it the window and drawing libraries it needs, a cost
// paid at each start for a lookup the environment nearly always answers.
// It comes from the system folder only, never from the program's or the
// current one, and is let go once the folder is known.
bool ShellFolder(int csidl, wchar_t (&out)[MAX_PATH]) {
    const unique_hmodule shell(LoadSystemLibrary(L"shell32.dll"));
    if (!shell) {
        return false;
    }
    auto getFolderPath = reinterpret_cast<GetFolderPathFn>(
        reinterpret_cast<void*>(GetProcAddress(shell.get(), "SHGetFolderPathW")));
    return getFolderPath != nullptr &&
           SUCCEEDED(getFolderPath(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, out));
}

// The folder the environment variable `variable` names when it is given
// whole and fits, else the shell's folder `csidl`.
bool KnownFolder(const wchar_t* variable, int csidl, wchar_t (&out)[MAX_PATH]) {
    DWORD length = GetEnvironmentVariableW(variable, out, MAX_PATH);
    // A value that does not fit leaves `out` untouched and reports its size.
    if (length > 0 && length < MAX_PATH && IsWholeFolder(out)) {
        return true;
    }
    out[0] = L'\0';
    return ShellFolder(csidl, out);
}

}  // namespace

bool GetLocalAppDataFolder(wchar_t (&out)[MAX_PATH]) {
    return KnownFolder(L"LOCALAPPDATA", CSIDL_LOCAL_APPDATA, out);
}

bool GetProgramDataFolder(wchar_t (&out)[MAX_PATH]) {
    return KnownFolder(L"ProgramData", CSIDL_COMMON_APPDATA, out);
}

bool IsAbsoluteFolder(const char* path) {
    return IsWholeFolder(path);
}

bool PathJoin(char* folder, size_t capacity, const char* name) {
    size_t length = strnlen(folder, capacity);
    if (length >= capacity) {
        return false;
    }
    if (length > 0 && folder[length - 1] == '\\') {
        while (*name == '\\') {
            ++name;
        }
        return AppendText(folder, capacity, name);
    }
    if (length > 0 && name[0] != '\\') {
        size_t nameLength = strlen(name);
        if (length + 1 + nameLength >= capacity) {
            return false;
        }
        folder[length] = '\\';
        memcpy(folder + length + 1, name, nameLength + 1);
        return true;
    }
    return AppendText(folder, capacity, name);
}
