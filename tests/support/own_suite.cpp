#include "tests/support/own_suite.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

namespace testsuite {

namespace {

std::string OwnPath() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    return length > 0 && length < sizeof(path) ? std::string(path, length) : std::string();
}

// This program's command line without its first argument, which the C
// runtime takes as it stands: up to the closing quote when it starts with
// one, up to the first blank when not.
std::string Arguments() {
    const std::string line = GetCommandLineA();
    size_t end = 0;
    if (!line.empty() && line[0] == '"') {
        end = line.find('"', 1);
        end = end == std::string::npos ? line.size() : end + 1;
    } else {
        end = line.find_first_of(" \t");
        end = end == std::string::npos ? line.size() : end;
    }
    return line.substr(end);
}

// A standard handle the copy may inherit; the program's own when it has none.
HANDLE Inheritable(DWORD which, HANDLE& owned) {
    const HANDLE own = GetStdHandle(which);
    if (own == nullptr || own == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &owned, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
        owned = nullptr;
        return own;
    }
    return owned;
}

int Fail(const std::string& what) {
    fprintf(stderr, "%s: no test runs\n", what.c_str());
    fflush(stderr);
    return 1;
}

int RunCopy(const std::string& copy) {
    HANDLE input = nullptr, output = nullptr, error = nullptr;
    testproc::Started started = testproc::StartWithStdHandles(
        "\"" + copy + "\"" + Arguments(), "", false, Inheritable(STD_INPUT_HANDLE, input),
        Inheritable(STD_OUTPUT_HANDLE, output), Inheritable(STD_ERROR_HANDLE, error));
    for (HANDLE owned : {input, output, error}) {
        if (owned != nullptr) {
            CloseHandle(owned);
        }
    }
    DWORD code = 1;
    if (!started.ok) {
        return Fail("cannot start this test program's copy " + copy);
    }
    // The copy's own time limit ends a test that hangs; CTest's ends the rest.
    (void)testproc::WaitAndClose(started, INFINITE, &code);
    return static_cast<int>(code);
}

}  // namespace

bool InOwnSuite() {
    static const bool inSuite = [] {
        char value[8];
        const DWORD length = GetEnvironmentVariableA(kOwnSuiteVariable, value, sizeof(value));
        if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            return false;
        }
        (void)SetEnvironmentVariableA(kOwnSuiteVariable, nullptr);
        return true;
    }();
    return inSuite;
}

int RunFromOwnSuite(std::initializer_list<const char*> companions) {
    const std::string own = OwnPath();
    if (own.empty()) {
        return Fail("this test program's path is too long to copy");
    }
    const std::string folder = own.substr(0, own.find_last_of('\\'));
    int code = 1;
    {
        testfs::TempDir suite;
        const std::string copy = suite / ("bin" + own.substr(folder.size()));
        if (!testfs::Copy(own, copy)) {
            return Fail("cannot copy this test program into its suite, " + copy);
        }
        for (const char* companion : companions) {
            if (!testfs::Copy(folder + "\\" + companion,
                              suite / (std::string("bin\\") + companion))) {
                return Fail(std::string("cannot copy ") + companion + " into this program's suite");
            }
        }
        if (!SetEnvironmentVariableA(kOwnSuiteVariable, "1")) {
            return Fail("cannot mark the environment of this test program's copy");
        }
        code = RunCopy(copy);
        // The copy's last programs may hold their folders for a moment.
        (void)testwait::WaitUntil([&] { return testfs::RemoveTree(suite.path()); }, 5000, 50);
    }
    return code;
}

}  // namespace testsuite
