// The least a program can do to make, or to look at, what the deployment
// tool's prepare makes in a machine's profiles, by the file-system and
// registry work the tool itself does there and no more: bench_deploy_prepare
// and bench_deploy_check measure the tool against it.
//
//   bare_deploy prepare|check [--log LOG] SOURCE_FOLDER LOADER FILE_COUNT FILE...
//               (CAD_FOLDER ENTRY_KEY)...
//
// prepare: each FILE of SOURCE_FOLDER written beside its place in each CAD
// folder, as "<dest>~" (CopyFileA), and moved into place (MoveFileExA), as
// the tool puts each copy in place; and each ENTRY_KEY created under
// HKEY_LOCAL_MACHINE with its two values, LOADER and LOADCTRLS = 2. check:
// the status of each FILE in each CAD folder and in SOURCE_FOLDER
// (_stat64i32, as the tool reads it), the bytes of both, which the tool
// compares, and the entry's two values. prepare also reads the host's
// configuration whole and notes it, and each profile's "Applications" key,
// under the suite's machine key, as the tool records what it made. Both first
// read the owner, DACL and attributes of what the tool checks before it
// works, each object once: this program and every folder above it, LOADER,
// SOURCE_FOLDER and "..\dotnet1.1" beside it with their FILEs, and each
// CAD_FOLDER with the folders above it not read yet and the root of its
// drive, and ZWCAD.exe and the FILEs already in it; and the owner and DACL
// of the release key, each profile key, its Applications key and the entry
// (each opened itself, its link value looked for), the release key once.
// With --log, what the tool reads of the log it is given before its first
// line: LOG's folder and every folder above it and its root, the folder
// opened by its handle, the kept name "LOG.1" looked for, and LOG opened
// (only when it is there: this program never makes it), checked and its
// start read. prepare also makes what the tool must make beside its
// copies: each CAD folder's lock (a named mutex, made with the tool's
// security, waited for and let go), the owner and DACL of each of the
// record's two keys once, and of the Applications key and the entry it
// made, before it writes into them. Nothing else: no discovery, no look
// for what interrupted copies left, no line of a log, no output. Exit 0
// when every call succeeded, 1 when one failed, 2 on a wrong command line.
#include <windows.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/scoped.h"

namespace {

struct Arguments {
    bool prepare = false;
    const char* log = nullptr;
    const char* source = nullptr;
    const char* loader = nullptr;
    int fileCount = 0;
    char** files = nullptr;
    int profileCount = 0;
    char** profiles = nullptr;  // folder, entry key, folder, entry key...
};

bool Parse(int argc, char** argv, Arguments& args) {
    if (argc < 5) {
        return false;
    }
    args.prepare = strcmp(argv[1], "prepare") == 0;
    if (!args.prepare && strcmp(argv[1], "check") != 0) {
        return false;
    }
    if (strcmp(argv[2], "--log") == 0) {
        args.log = argv[3];
        argv += 2;
        argc -= 2;
        if (argc < 5) {
            return false;
        }
    }
    args.source = argv[2];
    args.loader = argv[3];
    args.fileCount = atoi(argv[4]);
    const int rest = argc - 5 - args.fileCount;
    if (args.fileCount <= 0 || rest < 0 || rest % 2 != 0) {
        return false;
    }
    args.files = argv + 5;
    args.profileCount = rest / 2;
    args.profiles = argv + 5 + args.fileCount;
    return true;
}

bool Join(char* out, const char* folder, const char* name) {
    const int written = snprintf(out, MAX_PATH, "%s\\%s", folder, name);
    return written > 0 && written < MAX_PATH;
}

bool ReadKeySecurity(const std::string& path);

// The key above `path` ("a\b" of "a\b\c").
std::string ParentKey(const std::string& path) {
    const size_t last = path.find_last_of('\\');
    return last == std::string::npos ? std::string() : path.substr(0, last);
}

// The entry made, and with it the Applications key above it: the tool
// judges both before it writes into them.
bool WriteEntry(const char* entryKey, const char* loader) {
    unique_hkey key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, entryKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        key.put(), nullptr) != ERROR_SUCCESS ||
        !ReadKeySecurity(ParentKey(entryKey)) || !ReadKeySecurity(entryKey)) {
        return false;
    }
    const DWORD loadCtrls = 2;
    return RegSetValueExA(key.get(), "LOADER", 0, REG_SZ, reinterpret_cast<const BYTE*>(loader),
                          static_cast<DWORD>(strlen(loader) + 1)) == ERROR_SUCCESS &&
           RegSetValueExA(key.get(), "LOADCTRLS", 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&loadCtrls),
                          sizeof(loadCtrls)) == ERROR_SUCCESS;
}

bool ReadEntry(const char* entryKey) {
    unique_hkey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, entryKey, 0, KEY_QUERY_VALUE, key.put()) !=
        ERROR_SUCCESS) {
        return false;
    }
    BYTE loader[MAX_PATH];
    DWORD loaderSize = sizeof(loader);
    DWORD loadCtrls = 0;
    DWORD loadCtrlsSize = sizeof(loadCtrls);
    return RegQueryValueExA(key.get(), "LOADER", nullptr, nullptr, loader, &loaderSize) ==
               ERROR_SUCCESS &&
           RegQueryValueExA(key.get(), "LOADCTRLS", nullptr, nullptr,
                            reinterpret_cast<BYTE*>(&loadCtrls), &loadCtrlsSize) == ERROR_SUCCESS;
}

// The copy written beside the destination, then put in its place.
bool CopyIntoPlace(const char* from, const char* to) {
    char partial[MAX_PATH];
    const int written = snprintf(partial, sizeof(partial), "%s~", to);
    return written > 0 && written < MAX_PATH && CopyFileA(from, partial, FALSE) != FALSE &&
           MoveFileExA(partial, to, MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// Every byte of the file, a block at a time, as a comparison or a digest
// reads it.
bool ReadWhole(const char* path) {
    unique_hfile file(CreateFileA(path, GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return false;
    }
    static char block[32 * 1024];
    DWORD got = 0;
    do {
        if (!ReadFile(file.get(), block, sizeof(block), &got, nullptr)) {
            return false;
        }
    } while (got > 0);
    return true;
}

// One value under the suite's machine key, as the tool's record keeps it;
// each of the record's keys judged the first time it is used, as the tool
// judges them once a run.
bool NoteInRecord(const char* key, const char* name) {
    static std::vector<std::string> judged;
    unique_hkey record;
    const DWORD one = 1;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                        nullptr, record.put(), nullptr) != ERROR_SUCCESS) {
        return false;
    }
    bool seen = false;
    for (const std::string& done : judged) {
        seen = seen || _stricmp(done.c_str(), key) == 0;
    }
    if (!seen) {
        if (!ReadKeySecurity(key)) {
            return false;
        }
        judged.push_back(key);
    }
    return RegSetValueExA(record.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                          sizeof(one)) == ERROR_SUCCESS;
}

bool HandleFile(const Arguments& args, const char* folder, const char* name) {
    char from[MAX_PATH];
    char to[MAX_PATH];
    if (!Join(from, args.source, name) || !Join(to, folder, name)) {
        return false;
    }
    if (args.prepare) {
        if (strcmp(name, "zwcad.exe.config") == 0 &&
            (!ReadWhole(from) ||
             !NoteInRecord("SOFTWARE\\Brassel\\Ondrel v7\\Deployment\\zwcad.exe.config", folder))) {
            return false;
        }
        return CopyIntoPlace(from, to);
    }
    struct _stat64i32 dest;
    struct _stat64i32 src;
    return _stat64i32(to, &dest) == 0 && _stat64i32(from, &src) == 0 && ReadWhole(to) &&
           ReadWhole(from);
}

// The owner, DACL and attributes of one object, as the tool reads them.
bool ReadSecurity(const std::string& path) {
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return true;  // nothing there to read
    }
    unique_hfile object(
        CreateFileA(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    const bool read =
        object &&
        GetFileInformationByHandleEx(object.get(), FileBasicInfo, &basic, sizeof(basic)) &&
        GetFileInformationByHandleEx(object.get(), FileStandardInfo, &standard, sizeof(standard)) &&
        GetSecurityInfo(object.get(), SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        nullptr, nullptr, &descriptor) == ERROR_SUCCESS;
    LocalFree(descriptor);
    return read;
}

// `path` and the folders above it up to its drive's root, each read once.
bool ReadSecurityUp(std::string path, std::vector<std::string>& read) {
    bool ok = true;
    while (path.size() > 3) {
        for (const std::string& done : read) {
            if (_stricmp(done.c_str(), path.c_str()) == 0) {
                return ok;
            }
        }
        ok = ReadSecurity(path) && ok;
        read.push_back(path);
        path.resize(path.find_last_of('\\') == std::string::npos ? 0 : path.find_last_of('\\'));
    }
    return ok;
}

// The key's owner and DACL through a handle to the key itself, and whether
// it is a link, as the tool reads them; a key not there has nothing to read.
bool ReadKeySecurity(const std::string& path) {
    unique_hkey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), REG_OPTION_OPEN_LINK, KEY_READ,
                      key.put()) != ERROR_SUCCESS) {
        return true;
    }
    DWORD type = REG_NONE;
    DWORD size = 0;
    const bool link = RegQueryValueExW(key.get(), L"SymbolicLinkValue", nullptr, &type, nullptr,
                                       &size) == ERROR_SUCCESS &&
                      type == REG_LINK;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const bool read =
        GetSecurityInfo(key.get(), SE_REGISTRY_KEY,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        nullptr, nullptr, &descriptor) == ERROR_SUCCESS;
    LocalFree(descriptor);
    return read && !link;
}

// "<release>\<profile>\Applications\<entry>": the entry and each key above
// it to the profile's, and the release key when not read yet.
bool ReadEntryKeysSecurity(std::string key, std::vector<std::string>& read) {
    bool ok = true;
    for (int level = 0; level < 4 && key.find('\\') != std::string::npos; ++level) {
        bool done = false;
        for (const std::string& seen : read) {
            done = done || _stricmp(seen.c_str(), key.c_str()) == 0;
        }
        if (!done) {
            ok = ReadKeySecurity(key) && ok;
        }
        if (level == 3) {
            read.push_back(key);
        }
        key.resize(key.find_last_of('\\'));
    }
    return ok;
}

// The CAD folder's lock, as the tool makes it: a named mutex owned by
// Administrators, waited for and let go at the end of the profile.
unique_handle TakeLock(int profile) {
    char name[64];
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (snprintf(name, sizeof(name), "Global\\OndrelBareDeploy_%d", profile) <= 0 ||
        !ConvertStringSecurityDescriptorToSecurityDescriptorA(
            "O:BAD:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00120000;;;WD)", SDDL_REVISION_1, &descriptor,
            nullptr)) {
        return unique_handle();
    }
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
    unique_handle mutex(CreateMutexA(&attributes, FALSE, name));
    LocalFree(descriptor);
    if (mutex && WaitForSingleObject(mutex.get(), INFINITE) != WAIT_OBJECT_0) {
        mutex.reset();
    }
    return mutex;
}

std::string FullPath(const std::string& path) {
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::string(full, length) : path;
}

// The security of the root of `path` ("C:\"), unless `read` holds it
// already; it is added there.
bool ReadRootOnce(const std::string& path, std::vector<std::string>& read) {
    const std::string root = path.substr(0, 3);
    for (const std::string& done : read) {
        if (_stricmp(done.c_str(), root.c_str()) == 0) {
            return true;
        }
    }
    read.push_back(root);
    return ReadSecurity(root);
}

// What the tool reads of the log it is given before its first line: its
// folder and every folder above it with its root, the folder by its
// handle, the kept name, and the log itself when it is there, by its
// handle, and its start.
bool ReadLog(const char* log, std::vector<std::string>& read) {
    const std::string full = FullPath(log);
    const size_t name = full.find_last_of('\\');
    if (name == std::string::npos || name < 3) {
        return false;
    }
    const std::string folder = full.substr(0, name);
    bool ok = ReadSecurityUp(folder, read);
    ok = ReadRootOnce(folder, read) && ok;
    ok = ReadSecurity(folder) && ok;
    const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    unique_hfile kept(CreateFileA((full + ".1").c_str(), FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                                  shareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
    unique_hfile file(CreateFileA(full.c_str(), FILE_READ_DATA | FILE_READ_ATTRIBUTES, shareAll,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        return ok;  // not made yet: the tool makes it
    }
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    char head[256];
    DWORD got = 0;
    return GetFileType(file.get()) == FILE_TYPE_DISK &&
           GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof(basic)) &&
           GetFileInformationByHandleEx(file.get(), FileStandardInfo, &standard,
                                        sizeof(standard)) &&
           GetFileAttributesA(full.c_str()) != INVALID_FILE_ATTRIBUTES &&
           ReadFile(file.get(), head, sizeof(head), &got, nullptr) && ok;
}

bool ReadSuiteSecurity(const Arguments& args, std::vector<std::string>& read) {
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    bool ok = length > 0 && length < MAX_PATH && ReadSecurityUp(self, read);
    ok = ReadSecurity(args.loader) && ok;
    const std::string source = FullPath(args.source);
    const std::string older = FullPath(source + "\\..\\dotnet1.1");
    for (const std::string& folder : {source, older}) {
        ok = ReadSecurity(folder) && ok;
        for (int f = 0; f < args.fileCount; ++f) {
            ok = ReadSecurity(folder + "\\" + args.files[f]) && ok;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, args)) {
        return 2;
    }
    std::vector<std::string> read;
    bool ok = args.log == nullptr || ReadLog(args.log, read);
    ok = ReadSuiteSecurity(args, read) && ok;
    for (int p = 0; p < args.profileCount; ++p) {
        const char* folder = args.profiles[2 * p];
        const char* entryKey = args.profiles[2 * p + 1];
        const std::string full = FullPath(folder);
        ok = ReadSecurityUp(full, read) && ok;
        ok = ReadRootOnce(full, read) && ok;
        ok = ReadSecurity(full + "\\ZWCAD.exe") && ok;
        for (int f = 0; f < args.fileCount; ++f) {
            ok = ReadSecurity(full + "\\" + args.files[f]) && ok;
        }
        ok = ReadEntryKeysSecurity(entryKey, read) && ok;
        const unique_handle lock = args.prepare ? TakeLock(p) : unique_handle();
        ok = (!args.prepare || lock) && ok;
        for (int f = 0; f < args.fileCount; ++f) {
            ok = HandleFile(args, folder, args.files[f]) && ok;
        }
        if (args.prepare) {
            ok = NoteInRecord("SOFTWARE\\Brassel\\Ondrel v7\\Deployment\\Applications made",
                              entryKey) &&
                 ok;
        }
        ok = (args.prepare ? WriteEntry(entryKey, args.loader) : ReadEntry(entryKey)) && ok;
        if (lock) {
            ReleaseMutex(lock.get());
        }
    }
    return ok ? 0 : 1;
}
