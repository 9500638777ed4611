// Part of the probe library: records what the launcher hands to
// ShellExecuteExA. Wine's "runas" starts the same program with the same
// token, so from outside a restart with any other verb looks just the same;
// only inside the launcher's process can the verb be seen.
//
// Asked through its message hook, the probe points the launcher's own import
// of ShellExecuteExA at a recorder that writes one line per call to
// "shell_<process id>.log" beside this library,
//   "<verb>\t<file>\t<parameters>"
// and then makes the call it was asked for, or, when it was asked to decline,
// answers a "runas" call as the shell does when the user declines the
// elevation prompt: FALSE, with ERROR_CANCELLED, and nothing started. The
// file exists, empty, as soon as the import is patched. Only the main program's import table is
// touched, and only in the process that was asked.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstring>

namespace {

// Sent with WM_NULL to ask for the recorder, or for one that declines.
constexpr WPARAM kRecordShell = 0x5E11;
constexpr WPARAM kDeclineShell = 0x5E12;

using ShellExecuteExAFunction = BOOL(WINAPI*)(SHELLEXECUTEINFOA*);
ShellExecuteExAFunction g_shellExecuteExA = nullptr;
bool g_decline = false;

HMODULE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&ThisModule), &module);
    return module;
}

// "shell_<process id>.log" beside this library.
bool LogPath(char (&path)[MAX_PATH]) {
    DWORD length = GetModuleFileNameA(ThisModule(), path, sizeof(path));
    char* slash = length > 0 && length < sizeof(path) ? strrchr(path, '\\') : nullptr;
    if (slash == nullptr) {
        return false;
    }
    size_t room = sizeof(path) - static_cast<size_t>(slash + 1 - path);
    int written = snprintf(slash + 1, room, "shell_%lu.log", GetCurrentProcessId());
    return written > 0 && static_cast<size_t>(written) < room;
}

bool Append(const char* text) {
    char path[MAX_PATH];
    FILE* file = LogPath(path) ? fopen(path, "ab") : nullptr;
    if (file == nullptr) {
        return false;
    }
    fputs(text, file);
    return fclose(file) == 0;
}

const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

BOOL WINAPI RecordShellExecuteExA(SHELLEXECUTEINFOA* info) {
    if (info != nullptr) {
        char line[3 * MAX_PATH + 8];
        snprintf(line, sizeof(line), "%s\t%s\t%s\n", OrEmpty(info->lpVerb), OrEmpty(info->lpFile),
                 OrEmpty(info->lpParameters));
        Append(line);
        if (g_decline && info->lpVerb != nullptr && lstrcmpiA(info->lpVerb, "runas") == 0) {
            SetLastError(ERROR_CANCELLED);
            return FALSE;
        }
    }
    return g_shellExecuteExA(info);
}

// Replaces every slot of the main program's import address table that holds
// `from` with `to`; true when there was one.
bool PatchImports(void* from, void* to) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) {
        return false;
    }
    bool patched = false;
    auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
    for (; library->Name != 0; ++library) {
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; slot->u1.Function != 0; ++slot) {
            if (reinterpret_cast<void*>(slot->u1.Function) != from) {
                continue;
            }
            DWORD protection = 0;
            if (VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), PAGE_READWRITE,
                               &protection)) {
                slot->u1.Function = reinterpret_cast<ULONG_PTR>(to);
                VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), protection,
                               &protection);
                patched = true;
            }
        }
    }
    return patched;
}

void StartRecording() {
    if (g_shellExecuteExA != nullptr) {
        return;
    }
    HMODULE shell = GetModuleHandleA("shell32.dll");
    FARPROC real = shell != nullptr ? GetProcAddress(shell, "ShellExecuteExA") : nullptr;
    if (real == nullptr) {
        return;
    }
    // The patched import will point into this library: it must stay loaded
    // for the rest of the process's life, whatever becomes of the hook.
    HMODULE pinned = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCSTR>(&ThisModule), &pinned)) {
        return;
    }
    g_shellExecuteExA = reinterpret_cast<ShellExecuteExAFunction>(reinterpret_cast<void*>(real));
    if (PatchImports(reinterpret_cast<void*>(real),
                     reinterpret_cast<void*>(&RecordShellExecuteExA))) {
        Append("");
    }
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    RecordShellHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        const MSG* message = reinterpret_cast<const MSG*>(lParam);
        if (message->message == WM_NULL &&
            (message->wParam == kRecordShell || message->wParam == kDeclineShell)) {
            g_decline = message->wParam == kDeclineShell;
            StartRecording();
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
