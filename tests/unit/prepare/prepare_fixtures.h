#pragma once
// Shared set-up for the preparation tests: the launcher's folder of a test
// program, the add-on's files laid out beside it, and the registry keys of a
// test profile, all removed again when a test ends.

#include <windows.h>

#include <string>

#include "prepare/suite_trust.h"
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
// under test sees it. The program's main runs it in bin\ of a suite of its
// own (tests/support/own_suite.h), wherever the build lies.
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

// Why a privileged preparation in this process would refuse the suite of
// this program's own folder, or "" when it would take it. A test whose
// preparation must take it skips with the reason when not: the program run
// by hand from a folder others may change, outside the suite its main lays
// out.
inline std::string OwnSuiteRefusal() {
    ChangeRefusal why;
    if (!ProcessIsPrivileged() || SuiteLetsOnlyAdministratorsChange(why)) {
        return std::string();
    }
    char text[1024];
    return std::string("the suite is this program's own folder, and ") +
           (DescribeRefusal(why, text, sizeof(text)) ? text : "it is refused");
}

// The probe beside this program, which the program's main puts there: its
// launcher's folder is this program's.
inline std::string ProbeExe() {
    return LauncherFolder() + "\\prepare_probe.exe";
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
