// The last test of every run: every test removes the keys and folders it
// made, because all test programs of a build share one Wine prefix and a
// key left behind (a locked profile, say) shows up in every later test.
// Lists whatever is left under the places the tests use, removes it so
// that the next run starts clean, and fails when it found anything.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/registry.h"
#include "common/scoped.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/suite_facts.h"

namespace {

struct Root {
    HKEY hive;
    const char* hiveName;
    const char* path;
    REGSAM view;
    const char* viewName;
};

// The keys the tests put profiles and settings under. Each must be absent
// or empty afterwards; the keys above them may stay, as a test's deleting
// its tree leaves the parents that creating it made.
const Root kRoots[] = {
    {HKEY_LOCAL_MACHINE, "HKLM", suitefacts::kCadKey, KEY_WOW64_64KEY, "64-bit view"},
    {HKEY_LOCAL_MACHINE, "HKLM", suitefacts::kCadKey, KEY_WOW64_32KEY, "32-bit view"},
    {HKEY_CURRENT_USER, "HKCU", suitefacts::kCadKey, 0, "user"},
    {HKEY_LOCAL_MACHINE, "HKLM", suitefacts::kSettingsTop, KEY_WOW64_64KEY, "64-bit view"},
    {HKEY_LOCAL_MACHINE, "HKLM", suitefacts::kSettingsTop, KEY_WOW64_32KEY, "32-bit view"},
    {HKEY_CURRENT_USER, "HKCU", suitefacts::kSettingsTop, 0, "user"},
};

std::string Shown(const Root& root, const std::string& path) {
    return std::string(root.hiveName) + "\\" + path + " (" + root.viewName + ")";
}

// Adds to `found` what lies at and below `path`: each value, each key that
// holds nothing, and each key this program may not read (a test locked it).
void ListTree(const Root& root, const std::string& path, std::vector<std::string>& found) {
    unique_hkey key;
    LONG status = OpenKey(root.hive, path.c_str(), KEY_READ | root.view, key)
                      ? ERROR_SUCCESS
                      : static_cast<LONG>(GetLastError());
    if (status == ERROR_FILE_NOT_FOUND) {
        return;
    }
    if (status != ERROR_SUCCESS) {
        found.push_back(Shown(root, path) + ": no read access");
        return;
    }
    size_t before = found.size();
    char name[16384];  // the longest value name; key names are shorter
    DWORD length = sizeof(name);
    for (DWORD i = 0; RegEnumValueA(key.get(), i, name, &length, nullptr, nullptr, nullptr,
                                    nullptr) == ERROR_SUCCESS;
         ++i, length = sizeof(name)) {
        found.push_back(Shown(root, path) + ": value \"" + std::string(name, length) + "\"");
    }
    std::vector<std::string> children;
    length = sizeof(name);
    for (DWORD i = 0; RegEnumKeyExA(key.get(), i, name, &length, nullptr, nullptr, nullptr,
                                    nullptr) == ERROR_SUCCESS;
         ++i, length = sizeof(name)) {
        children.emplace_back(name, length);
    }
    for (const std::string& child : children) {
        ListTree(root, path + "\\" + child, found);
    }
    if (found.size() == before && path != root.path) {
        found.push_back(Shown(root, path) + ": empty key");
    }
}

// Every key left under the roots, removed once listed.
std::vector<std::string> RegistryLeftovers() {
    std::vector<std::string> found;
    for (const Root& root : kRoots) {
        size_t before = found.size();
        ListTree(root, root.path, found);
        if (found.size() > before && !testreg::DeleteTree(root.hive, root.path, root.view)) {
            found.push_back(Shown(root, root.path) + ": could not be removed");
        }
    }
    return found;
}

std::string WithoutTrailingSlash(std::string folder) {
    if (!folder.empty() && folder.back() == '\\') {
        folder.pop_back();
    }
    return folder;
}

// Files and folders in `folder` that match `pattern`, removed once listed.
void FileLeftovers(const std::string& folder, const char* pattern,
                   std::vector<std::string>& found) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\" + pattern).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    std::vector<std::string> paths;
    do {
        paths.push_back(folder + "\\" + entry.cFileName);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    for (const std::string& path : paths) {
        found.push_back(path);
        if (!testfs::RemoveTree(path)) {
            found.push_back(path + ": could not be removed");
        }
    }
}

// The test folders under the temporary directory, the deployment tool's
// machine-wide log folder, and what the tests and the probe put beside the
// test programs.
std::vector<std::string> FolderLeftovers() {
    std::vector<std::string> found;
    char temp[MAX_PATH];
    DWORD length = GetTempPathA(sizeof(temp), temp);
    if (length > 0 && length < sizeof(temp)) {
        FileLeftovers(WithoutTrailingSlash(std::string(temp, length)), "ondrel_test_*", found);
    }
    // The deployment tool's machine-wide log folder, which one test lets a
    // run make and then removes; every other run logs into its suite.
    char programData[MAX_PATH];
    length = GetEnvironmentVariableA("ProgramData", programData, sizeof(programData));
    if (length > 0 && length < sizeof(programData)) {
        FileLeftovers(std::string(programData, length), suitefacts::kDeployLogTop, found);
    }
    char self[MAX_PATH];
    length = GetModuleFileNameA(nullptr, self, sizeof(self));
    std::string beside(self, length < sizeof(self) ? length : 0);
    size_t slash = beside.find_last_of('\\');
    if (slash != std::string::npos) {
        beside.resize(slash);
        for (const char* pattern :
             {"Menu7.*", "probe_*", "watch_*", "shell_*", "started.log", "started_rights.log"}) {
            FileLeftovers(beside, pattern, found);
        }
    }
    return found;
}

}  // namespace

int main() {
    std::vector<std::string> found = RegistryLeftovers();
    for (const std::string& path : FolderLeftovers()) {
        found.push_back(path);
    }
    if (found.empty()) {
        printf("no test left anything behind\n");
        return 0;
    }
    printf("left behind by the tests, removed now unless said otherwise:\n");
    for (const std::string& item : found) {
        printf("  %s\n", item.c_str());
    }
    return 1;
}
