#pragma once
// Shared set-up for the preparation tests: the launcher's folder of a test
// program, the add-on's files laid out beside it, and the registry keys of a
// test profile, all removed again when a test ends.

#include <windows.h>

#include <string>

#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/suite_facts.h"
#include "test_paths.h"

namespace preptest {

// Everything the tests put into the registry lies below this key, in
// HKEY_CURRENT_USER and in both views of HKEY_LOCAL_MACHINE.
using suitefacts::kEntryName;
using suitefacts::kRuntimeFiles;
using suitefacts::kVendorKey;
constexpr const char* kProfileKey = ONDREL_FACT_RELEASE_KEY "\\OndrelPrepareTest";

// The test profile's key of application entries.
inline std::string AppsKey() {
    return std::string(kProfileKey) + "\\Applications";
}

// The folder of the running test program: the launcher's folder as the code
// under test sees it.
inline std::string LauncherFolder() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    std::string text(path, length);
    return text.substr(0, text.find_last_of('\\'));
}

// The folder above it, where "..\dotnet" and "..\dotnet1.1" lie.
inline std::string SuiteFolder() {
    std::string folder = LauncherFolder();
    return folder.substr(0, folder.find_last_of('\\'));
}

inline std::string ProbeExe() {
    return std::string(ONDREL_TEST_BIN_DIR) + "\\tests\\prepare_probe.exe";
}

// One command-line argument, quoted so that the C runtime gives it back
// unchanged, trailing backslashes included.
inline std::string Quote(const std::string& argument) {
    std::string quoted = "\"" + argument;
    size_t trailing = 0;
    while (trailing < argument.size() && argument[argument.size() - 1 - trailing] == '\\') {
        ++trailing;
    }
    quoted.append(trailing, '\\');
    return quoted + "\"";
}

// Exit codes of the probe.
constexpr long kProbeTrue = 10;
constexpr long kProbeFalse = 20;

// Cleans every registry key the preparation tests may touch, before and
// after each test.
struct ScopedVendorKeys {
    testreg::ScopedDeployRecord record;
    testreg::ScopedTree user{HKEY_CURRENT_USER, kVendorKey};
    testreg::ScopedTree machine32{HKEY_LOCAL_MACHINE, kVendorKey, KEY_WOW64_32KEY};
    testreg::ScopedTree machine64{HKEY_LOCAL_MACHINE, kVendorKey, KEY_WOW64_64KEY};
};

inline std::string ReadAll(const std::string& path) {
    std::string bytes;
    return testfs::ReadFile(path, bytes) ? bytes : std::string("<missing>");
}

}  // namespace preptest
