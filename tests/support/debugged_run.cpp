#include "tests/support/debugged_run.h"

#include <psapi.h>

#include <algorithm>
#include <cstring>

#include "common/scoped.h"
#include "tests/support/process.h"

namespace testdbg {

namespace {

constexpr BYTE kBreakInstruction = 0xCC;

double NowMs() {
    LARGE_INTEGER frequency = {};
    LARGE_INTEGER now = {};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

bool ReadRemote(HANDLE process, const BYTE* address, void* out, size_t size) {
    SIZE_T got = 0;
    return ReadProcessMemory(process, address, out, size, &got) && got == size;
}

bool WriteCode(HANDLE process, BYTE* address, BYTE value) {
    DWORD old = 0;
    if (!VirtualProtectEx(process, address, 1, PAGE_EXECUTE_READWRITE, &old)) {
        return false;
    }
    SIZE_T written = 0;
    bool ok = WriteProcessMemory(process, address, &value, 1, &written) && written == 1;
    VirtualProtectEx(process, address, 1, old, &old);
    FlushInstructionCache(process, address, 1);
    return ok;
}

// The export table of an image mapped in another process, copied out once:
// its name and the addresses of its functions.
class RemoteExports {
public:
    RemoteExports(HANDLE process, BYTE* base) : process_(process), base_(base) {
        IMAGE_DOS_HEADER dos = {};
        IMAGE_NT_HEADERS nt = {};
        if (!ReadRemote(process, base, &dos, sizeof(dos)) || dos.e_magic != IMAGE_DOS_SIGNATURE ||
            !ReadRemote(process, base + dos.e_lfanew, &nt, sizeof(nt)) ||
            nt.Signature != IMAGE_NT_SIGNATURE ||
            nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC) {
            return;
        }
        const IMAGE_DATA_DIRECTORY& exports =
            nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
        if (exports.VirtualAddress == 0 || exports.Size < sizeof(IMAGE_EXPORT_DIRECTORY)) {
            return;
        }
        table_.resize(exports.Size);
        if (!ReadRemote(process, base + exports.VirtualAddress, table_.data(), table_.size())) {
            table_.clear();
            return;
        }
        tableRva_ = exports.VirtualAddress;
        std::memcpy(&directory_, table_.data(), sizeof(directory_));
    }

    std::string Name() const { return Text(directory_.Name); }

    // Where `function` begins; none for a missing name or a forwarder.
    BYTE* Find(const std::string& function) const {
        for (DWORD i = 0; i < directory_.NumberOfNames; ++i) {
            DWORD nameRva = 0;
            WORD ordinal = 0;
            if (!Read(directory_.AddressOfNames + i * sizeof(DWORD), &nameRva, sizeof(nameRva)) ||
                Text(nameRva) != function ||
                !Read(directory_.AddressOfNameOrdinals + i * sizeof(WORD), &ordinal,
                      sizeof(ordinal))) {
                continue;
            }
            DWORD codeRva = 0;
            if (!Read(directory_.AddressOfFunctions + ordinal * sizeof(DWORD), &codeRva,
                      sizeof(codeRva)) ||
                InTable(codeRva, 1)) {
                return nullptr;
            }
            return base_ + codeRva;
        }
        return nullptr;
    }

private:
    bool InTable(DWORD rva, size_t size) const {
        return !table_.empty() && rva >= tableRva_ && rva - tableRva_ + size <= table_.size();
    }

    // From the copy where the table holds it, else from the process.
    bool Read(DWORD rva, void* out, size_t size) const {
        if (InTable(rva, size)) {
            std::memcpy(out, table_.data() + (rva - tableRva_), size);
            return true;
        }
        return !table_.empty() && ReadRemote(process_, base_ + rva, out, size);
    }

    std::string Text(DWORD rva) const {
        std::string text;
        char c = 0;
        while (text.size() < 256 && Read(rva + static_cast<DWORD>(text.size()), &c, 1) &&
               c != '\0') {
            text.push_back(c);
        }
        return text;
    }

    HANDLE process_;
    BYTE* base_;
    std::vector<BYTE> table_;
    DWORD tableRva_ = 0;
    IMAGE_EXPORT_DIRECTORY directory_ = {};
};

struct Armed {
    Stop stop;
    BYTE* address = nullptr;
    BYTE original = 0;
    bool set = false;
};

bool SameLibrary(const std::string& a, const std::string& b) {
    return a.size() == b.size() && _stricmp(a.c_str(), b.c_str()) == 0;
}

// Puts a break at `address`, to be reported as `stop`.
bool ArmAt(HANDLE process, BYTE* address, Armed& a) {
    a.address = address;
    a.set = address != nullptr && ReadRemote(process, address, &a.original, 1) &&
            WriteCode(process, address, kBreakInstruction);
    return a.set;
}

// Puts a break on every stop that lies in the image just mapped at `base`;
// hands back the image's name.
std::string ArmIn(HANDLE process, BYTE* base, std::vector<Armed>& armed) {
    RemoteExports exports(process, base);
    std::string library = exports.Name();
    for (Armed& a : armed) {
        if (a.set || a.address != nullptr || a.stop.library.empty() ||
            !SameLibrary(a.stop.library, library)) {
            continue;
        }
        (void)ArmAt(process, exports.Find(a.stop.function), a);
    }
    return library;
}

std::string Label(const Stop& stop) {
    return stop.library.empty() ? stop.function : stop.library + "!" + stop.function;
}

// The thread stands on the break at `a`, at the entry of the function: the
// original byte goes back and the thread is set to run it, so the function
// runs as if nothing had happened. Hands out the call's first argument and
// the address it returns to.
bool Resume(HANDLE process, DWORD threadId, Armed& a, ULONG_PTR& firstArgument, BYTE*& returnsTo) {
    a.set = false;
    if (!WriteCode(process, a.address, a.original)) {
        return false;
    }
    unique_handle thread(OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, threadId));
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
    if (!thread || !GetThreadContext(thread.get(), &context)) {
        return false;
    }
#ifdef _WIN64
    context.Rip = reinterpret_cast<DWORD64>(a.address);
    firstArgument = context.Rcx;
    DWORD64 back = 0;
    returnsTo = ReadRemote(process, reinterpret_cast<const BYTE*>(context.Rsp), &back, sizeof(back))
                    ? reinterpret_cast<BYTE*>(back)
                    : nullptr;
#else
    context.Eip = reinterpret_cast<DWORD>(a.address);
    // Above the return address.
    DWORD argument = 0;
    firstArgument = ReadRemote(process, reinterpret_cast<const BYTE*>(context.Esp + 4), &argument,
                               sizeof(argument))
                        ? argument
                        : 0;
    DWORD back = 0;
    returnsTo = ReadRemote(process, reinterpret_cast<const BYTE*>(context.Esp), &back, sizeof(back))
                    ? reinterpret_cast<BYTE*>(back)
                    : nullptr;
#endif
    return SetThreadContext(thread.get(), &context) != FALSE;
}

DWORD OnException(HANDLE process, const DEBUG_EVENT& event, std::vector<Armed>& armed,
                  DebuggedRun& run, const OnStop& onStop, const Options& options) {
    const double atMs = NowMs();
    const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
    if (record.ExceptionCode != EXCEPTION_BREAKPOINT) {
        // The program's own exceptions are the program's to handle.
        return DBG_EXCEPTION_NOT_HANDLED;
    }
    // Systems differ on whether the address is the break or just past it.
    auto* at = static_cast<BYTE*>(record.ExceptionAddress);
    Armed returned;
    for (Armed& a : armed) {
        if (a.set && (at == a.address || at == a.address + 1)) {
            ULONG_PTR firstArgument = 0;
            BYTE* returnsTo = nullptr;
            if (Resume(process, event.dwThreadId, a, firstArgument, returnsTo)) {
                run.hit.push_back(Label(a.stop));
                run.hitMs.push_back(atMs);
                if (onStop) {
                    onStop(process, a.stop, firstArgument);
                }
                if (std::any_of(options.returnsOf.begin(), options.returnsOf.end(),
                                [&](const Stop& s) {
                                    return SameLibrary(s.library, a.stop.library) &&
                                           s.function == a.stop.function;
                                })) {
                    returned.stop = Stop{a.stop.library, a.stop.function + kReturned};
                    (void)ArmAt(process, returnsTo, returned);
                }
            }
            break;
        }
    }
    if (returned.set) {
        armed.push_back(returned);
    }
    // Also the loader's own break, which greets every debugger.
    return DBG_CONTINUE;
}

BOOL CreateDebugged(std::vector<char>& line, const std::string& workDir, bool asStandardUser,
                    PROCESS_INFORMATION& info) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    const char* folder = workDir.empty() ? nullptr : workDir.c_str();
    unique_handle token;
    if (asStandardUser && !testproc::MakeStandardUserToken(token)) {
        return FALSE;
    }
    return testproc::CreateOnceMoreAfterWineFailed([&] {
        return asStandardUser
                   ? CreateProcessAsUserA(token.get(), nullptr, line.data(), nullptr, nullptr,
                                          FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr, folder, &startup,
                                          &info)
                   : CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE,
                                    DEBUG_ONLY_THIS_PROCESS, nullptr, folder, &startup, &info);
    });
}

void CloseFile(HANDLE file) {
    if (file != nullptr && file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
}

}  // namespace

DebuggedRun RunUnderDebugger(const std::string& commandLine, const std::string& workDir,
                             const std::vector<Stop>& stops, const OnStop& onStop,
                             DWORD timeoutMs) {
    Options options;
    options.timeoutMs = timeoutMs;
    return RunUnderDebugger(commandLine, workDir, stops, onStop, options);
}

DebuggedRun RunUnderDebugger(const std::string& commandLine, const std::string& workDir,
                             const std::vector<Stop>& stops, const OnStop& onStop,
                             const Options& options) {
    DebuggedRun run;
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    PROCESS_INFORMATION info = {};
    run.createdMs = NowMs();
    if (!CreateDebugged(line, workDir, options.asStandardUser, info)) {
        return run;
    }
    run.started = true;
    unique_handle process(info.hProcess);
    unique_handle mainThread(info.hThread);
    std::vector<Armed> armed;
    for (const Stop& stop : stops) {
        armed.push_back(Armed{stop});
    }

    ULONGLONG deadline = GetTickCount64() + options.timeoutMs;
    bool terminated = false;
    for (;;) {
        DEBUG_EVENT event = {};
        if (!WaitForDebugEvent(&event, 100)) {
            if (GetTickCount64() < deadline) {
                continue;
            }
            if (terminated) {
                // Not even ending it brought the last event.
                DebugActiveProcessStop(info.dwProcessId);
                return run;
            }
            TerminateProcess(process.get(), 1);
            terminated = true;
            deadline = GetTickCount64() + 5000;
            continue;
        }
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT:
                CloseFile(event.u.CreateProcessInfo.hFile);
                (void)ArmIn(process.get(),
                            static_cast<BYTE*>(event.u.CreateProcessInfo.lpBaseOfImage), armed);
                if (options.atEntry) {
                    Armed entry{Stop{"", kEntry}};
                    if (ArmAt(process.get(),
                              reinterpret_cast<BYTE*>(event.u.CreateProcessInfo.lpStartAddress),
                              entry)) {
                        armed.push_back(entry);
                    }
                }
                break;
            case LOAD_DLL_DEBUG_EVENT: {
                CloseFile(event.u.LoadDll.hFile);
                const double atMs = NowMs();
                run.mapped.push_back(Mapped{
                    ArmIn(process.get(), static_cast<BYTE*>(event.u.LoadDll.lpBaseOfDll), armed),
                    atMs});
                break;
            }
            case EXCEPTION_DEBUG_EVENT:
                status = OnException(process.get(), event, armed, run, onStop, options);
                break;
            case EXIT_PROCESS_DEBUG_EVENT:
                run.exitCode = event.u.ExitProcess.dwExitCode;
                run.ended = !terminated;
                ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
                if (WaitForSingleObject(process.get(), 5000) == WAIT_OBJECT_0) {
                    run.endedMs = NowMs();
                }
                return run;
            default:
                break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
}

std::vector<std::string> LoadedModules(HANDLE process) {
    std::vector<std::string> paths;
    std::vector<HMODULE> modules(512);
    DWORD needed = 0;
    if (!EnumProcessModules(process, modules.data(),
                            static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed)) {
        return paths;
    }
    modules.resize(std::min<size_t>(modules.size(), needed / sizeof(HMODULE)));
    for (HMODULE module : modules) {
        wchar_t path[MAX_PATH] = L"";
        DWORD length = GetModuleFileNameExW(process, module, path, MAX_PATH);
        int bytes = WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length), nullptr, 0,
                                        nullptr, nullptr);
        std::string text(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
        if (bytes > 0) {
            WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length), &text[0], bytes,
                                nullptr, nullptr);
        }
        paths.push_back(text);
    }
    return paths;
}

std::vector<std::string> WithFileName(const std::vector<std::string>& paths,
                                      const std::string& name) {
    std::vector<std::string> found;
    for (const std::string& path : paths) {
        size_t slash = path.find_last_of("\\/");
        std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
        if (SameLibrary(file, name)) {
            found.push_back(path);
        }
    }
    return found;
}

}  // namespace testdbg
