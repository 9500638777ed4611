#include "tests/support/e2e/library_load.h"

#include <vector>

#include "common/scoped.h"
#include "tests/support/debugged_run.h"
#include "tests/support/wide_names.h"

namespace e2e {

namespace {

// The program's memory for the name, given back however the load ends.
class RemoteText {
public:
    RemoteText(HANDLE process, const std::wstring& text) : process_(process) {
        const SIZE_T size = (text.size() + 1) * sizeof(wchar_t);
        address_ = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        SIZE_T written = 0;
        ok_ = address_ != nullptr &&
              WriteProcessMemory(process, address_, text.c_str(), size, &written) &&
              written == size;
    }
    ~RemoteText() {
        if (address_ != nullptr) {
            VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
        }
    }
    RemoteText(const RemoteText&) = delete;
    RemoteText& operator=(const RemoteText&) = delete;
    bool ok() const { return ok_; }
    void* address() const { return address_; }

private:
    HANDLE process_;
    void* address_ = nullptr;
    bool ok_ = false;
};

std::string FileNameOf(const std::wstring& library) {
    const size_t slash = library.find_last_of(L"\\/");
    return testwide::Narrow(slash == std::wstring::npos ? library : library.substr(slash + 1));
}

}  // namespace

LoadAnswer LoadInside(HANDLE process, const std::wstring& library) {
    // The system library lies at the same address in every process of one
    // bitness, so its entry point is this process's.
    auto load = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
    RemoteText name(process, library);
    if (load == nullptr || !name.ok()) {
        return LoadAnswer::NoAnswer;
    }
    unique_handle thread(CreateRemoteThread(process, nullptr, 0, load, name.address(), 0, nullptr));
    // The loader's answer ends the thread; the wait is for that end, not a
    // measure of time.
    if (!thread || WaitForSingleObject(thread.get(), 30000) != WAIT_OBJECT_0) {
        return LoadAnswer::NoAnswer;
    }
    const std::vector<std::string> modules = testdbg::LoadedModules(process);
    if (modules.empty()) {
        return LoadAnswer::NoAnswer;
    }
    return testdbg::WithFileName(modules, FileNameOf(library)).empty() ? LoadAnswer::NotLoaded
                                                                       : LoadAnswer::Loaded;
}

const char* ToText(LoadAnswer answer) {
    switch (answer) {
        case LoadAnswer::Loaded:
            return "loaded";
        case LoadAnswer::NotLoaded:
            return "not loaded";
        case LoadAnswer::NoAnswer:
            break;
    }
    return "no answer";
}

}  // namespace e2e
