#include "tests/support/files.h"

#include <aclapi.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>
#include <vector>

#include "tests/support/wait.h"
#include "tests/support/wide_names.h"

namespace testfs {

namespace {

// The Unix name Wine gives a Windows path; empty off Wine.
std::string UnixName(const std::string& path) {
    using ToUnix = char*(CDECL*)(const WCHAR*);
    auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    std::wstring wide(path.begin(), path.end());
    char* name = toUnix != nullptr ? toUnix(wide.c_str()) : nullptr;
    if (name == nullptr) {
        return std::string();
    }
    std::string unixName(name);
    HeapFree(GetProcessHeap(), 0, name);
    return unixName;
}

// Wine starts a Unix program on its own and hands back neither its end nor
// its exit code: the effect that is waited for tells. It gets no console,
// so that it cannot take the test program's output with it. Its process
// information holds no process handle and a thread "handle" that is none:
// closing that would close whichever handle of ours has its value.
bool RunUnix(const std::string& tool, const std::string& arguments) {
    std::string line = "Z:\\usr\\bin\\" + tool + " " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    const BOOL started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE,
                                        DETACHED_PROCESS, nullptr, nullptr, &startup, &info);
    if (started && info.hProcess != nullptr) {
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    return started != FALSE;
}

// Everyone has an allow entry with write rights in the file's DACL.
bool EveryoneMayWrite(const std::string& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(everyone);
    bool writes = false;
    if (dacl != nullptr && CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size)) {
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* entry = nullptr;
            if (GetAce(dacl, i, &entry) &&
                static_cast<ACE_HEADER*>(entry)->AceType == ACCESS_ALLOWED_ACE_TYPE) {
                auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
                writes = writes || (EqualSid(&allowed->SidStart, everyone) &&
                                    (allowed->Mask & FILE_WRITE_DATA) != 0);
            }
        }
    }
    LocalFree(descriptor);
    return writes;
}

std::atomic<unsigned> g_counter{0};

std::string Parent(const std::string& path) {
    size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

FILETIME FromUnixSeconds(int64_t seconds) {
    ULARGE_INTEGER value;
    value.QuadPart = static_cast<ULONGLONG>(seconds + 11644473600LL) * 10000000ULL;
    FILETIME time;
    time.dwLowDateTime = value.LowPart;
    time.dwHighDateTime = value.HighPart;
    return time;
}

// The path in the form that lifts the system's length limit: a test may make
// files in a folder deeper than that limit, and must remove them again.
std::wstring LongForm(const std::string& path) {
    int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 1 ? static_cast<size_t>(length - 1) : 0, L'\0');
    if (length > 1) {
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], length);
    }
    bool absolute = wide.size() > 2 && wide[1] == L':' && wide[2] == L'\\';
    return absolute ? L"\\\\?\\" + wide : wide;
}

}  // namespace

TempDir::TempDir() {
    char base[MAX_PATH];
    DWORD length = GetTempPathA(sizeof(base), base);
    std::string folder(base, length);
    if (!folder.empty() && folder.back() == '\\') {
        folder.pop_back();
    }
    path_ = folder + "\\ondrel_test_" + std::to_string(GetCurrentProcessId()) + "_" +
            std::to_string(g_counter++);
    // A folder that could not be made fails the test's first write into it.
    (void)RemoveTree(path_);
    (void)MakeDirs(path_);
}

TempDir::~TempDir() {
    // A program a test has just ended may hold its current folder, or a file
    // it had open, for a moment after it is gone. Whatever is still left
    // after that is found by the run's final check of the test roots.
    if (!testwait::WaitUntil([&] { return RemoveTree(path_); }, 5000, 50)) {
        fprintf(stderr, "test folder not removed: %s\n", path_.c_str());
    }
}

ScopedFile::ScopedFile(std::string path, const std::string& bytes) : path_(std::move(path)) {
    ok_ = WriteFile(path_, bytes);
}

ScopedFile::~ScopedFile() {
    (void)RemoveTree(path_);
}

ScopedFolder::ScopedFolder(std::string path) : path_(std::move(path)) {
    (void)RemoveTree(path_);
    (void)MakeDirs(path_);
}

ScopedFolder::~ScopedFolder() {
    (void)RemoveTree(path_);
}

bool MakeDirs(const std::string& path) {
    if (path.empty() || Exists(path)) {
        return true;
    }
    // A parent that could not be made shows as this folder's failure.
    (void)MakeDirs(Parent(path));
    return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool RemoveTree(const std::string& path) {
    return testwide::RemoveTree(LongForm(path));
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    // A folder that could not be made shows as the file's failure.
    (void)MakeDirs(Parent(path));
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}

bool ReadFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    char block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof(block), file)) > 0) {
        bytes.append(block, got);
    }
    // A read that failed part of the way is no file read.
    const bool whole = ferror(file) == 0;
    fclose(file);
    return whole;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Copy(const std::string& from, const std::string& to) {
    (void)MakeDirs(Parent(to));
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

int64_t ModificationTime(const std::string& path) {
    struct _stat64i32 status;
    if (_stat64i32(path.c_str(), &status) != 0) {
        return -1;
    }
    return status.st_mtime;
}

bool SetModificationTime(const std::string& path, int64_t secondsSince1970) {
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    FILETIME time = FromUnixSeconds(secondsSince1970);
    bool ok = SetFileTime(file, nullptr, nullptr, &time) != 0;
    CloseHandle(file);
    return ok;
}

HeldOpen::HeldOpen(const std::string& path)
    : handle_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {}

HeldOpen::~HeldOpen() {
    if (handle_ != INVALID_HANDLE_VALUE) {
        CloseHandle(handle_);
    }
}

bool UnixChmod(const std::string& path, const std::string& mode) {
    const std::string unixPath = UnixName(path);
    const bool othersWrite = mode.find("+w") != std::string::npos;
    return !unixPath.empty() && RunUnix("chmod", mode + " \"" + unixPath + "\"") &&
           testwait::WaitUntil([&] { return EveryoneMayWrite(path) == othersWrite; }, 10000, 10);
}

OthersMayWrite::OthersMayWrite(std::string path) : path_(std::move(path)) {
    granted_ = UnixChmod(path_, "o+w");
}

OthersMayWrite::~OthersMayWrite() {
    // Nothing after the test would find it left writable: what the tests let
    // others write lies in a temporary folder removed whole, so giving it
    // back is this owner's alone.
    (void)TakeBack();
}

bool OthersMayWrite::TakeBack() {
    if (!granted_) {
        return true;
    }
    granted_ = !UnixChmod(path_, "o-w");
    return !granted_;
}

ScopedAttributes::ScopedAttributes(std::string path, DWORD attributes)
    : path_(std::move(path)), own_(GetFileAttributesA(path_.c_str())) {
    set_ = own_ != INVALID_FILE_ATTRIBUTES && SetFileAttributesA(path_.c_str(), attributes);
}

ScopedAttributes::~ScopedAttributes() {
    if (set_) {
        (void)SetFileAttributesA(path_.c_str(), own_);
    }
}

bool UnixSymlink(const std::string& target, const std::string& link) {
    const std::string unixTarget = UnixName(target);
    const std::string unixLink = UnixName(link);
    return !unixTarget.empty() && !unixLink.empty() &&
           RunUnix("ln", "-s \"" + unixTarget + "\" \"" + unixLink + "\"") &&
           testwait::WaitUntil(
               [&] { return GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000,
               10);
}

bool UnixChattr(const std::string& path, const std::string& flag) {
    const std::string unixPath = UnixName(path);
    return !unixPath.empty() && RunUnix("chattr", flag + " \"" + unixPath + "\"");
}

bool UnixRemoveLink(const std::string& link) {
    const std::string unixLink = UnixName(link);
    return !unixLink.empty() && RunUnix("rm", "-f \"" + unixLink + "\"") &&
           testwait::WaitUntil(
               [&] { return GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES; }, 10000,
               10);
}

namespace {

// The prefix's link for `letter`; empty when the prefix is unknown.
std::string DriveLink(const std::string& letter) {
    char prefix[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof(prefix));
    return length == 0 || length >= sizeof(prefix)
               ? std::string()
               : std::string(prefix) + "/dosdevices/" + letter + ":";
}

}  // namespace

bool UnixMapDrive(const std::string& letter, const std::string& folder) {
    const std::string unixFolder = UnixName(folder);
    const std::string link = DriveLink(letter);
    const std::string root = letter + ":\\";
    return !unixFolder.empty() && !link.empty() &&
           RunUnix("ln", "-sfn \"" + unixFolder + "\" \"" + link + "\"") &&
           testwait::WaitUntil(
               [&] { return GetFileAttributesA(root.c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000,
               10);
}

bool UnixUnmapDrive(const std::string& letter) {
    const std::string link = DriveLink(letter);
    const std::string root = letter + ":\\";
    return !link.empty() && RunUnix("rm", "-f \"" + link + "\"") &&
           testwait::WaitUntil(
               [&] { return GetFileAttributesA(root.c_str()) == INVALID_FILE_ATTRIBUTES; }, 10000,
               10);
}

ScopedUnixLink::ScopedUnixLink(const std::string& target, std::string link)
    : link_(std::move(link)) {
    made_ = UnixSymlink(target, link_);
}

ScopedUnixLink::~ScopedUnixLink() {
    if (made_ && !UnixRemoveLink(link_)) {
        fprintf(stderr, "test link not removed: %s\n", link_.c_str());
    }
}

}  // namespace testfs
