// What the main() of every test program runs.
//
// A fault that makes the code under test start the program it runs in (a
// wrong elevated restart inside ui_tests, say) starts a copy of the test
// program, which would run the whole suite, start the next copy, and so on:
// hundreds of processes that no time-out stops. So the suite marks its
// environment before the first test, and a copy, which inherits the mark,
// runs no test unless its command line asks for none: it records its
// command line where the mark says and ends at once. The suite then fails,
// naming each copy.
#include "tests/support/test_runner.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/scoped.h"

namespace {

bool Inherited(std::string& log) {
    char value[MAX_PATH];
    DWORD length = GetEnvironmentVariableA(kTestSuiteCopiesVariable, value, sizeof(value));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        return false;
    }
    log.assign(value, length < sizeof(value) ? length : 0);
    return true;
}

// A copy started on purpose, to see what a restart hands over, is told to
// run no test and only writes its report.
bool AskedToRunNoTest() {
    return GTEST_FLAG_GET(filter) == "-*";
}

int EndCopy(const std::string& log) {
    unique_file file(log.empty() ? nullptr : fopen(log.c_str(), "ab"));
    if (file) {
        fprintf(file.get(), "%s\n", GetCommandLineA());
    }
    fprintf(stderr, "a copy of this test program started by a test: it runs no test\n");
    return kTestSuiteCopyExitCode;
}

// This program's own file name, as the process list gives it.
std::string OwnFileName() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    std::string name(path, length < sizeof(path) ? length : 0);
    return name.substr(name.find_last_of('\\') + 1);
}

// Waits until the copies this process started have ended, so that a copy
// started by the last test has recorded itself before the log is read.
void WaitForCopies() {
    unique_hfile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    if (!snapshot || !Process32First(snapshot.get(), &entry)) {
        return;
    }
    const std::string own = OwnFileName();
    const ULONGLONG deadline = GetTickCount64() + 10000;
    do {
        if (entry.th32ParentProcessID != GetCurrentProcessId() ||
            lstrcmpiA(entry.szExeFile, own.c_str()) != 0) {
            continue;
        }
        unique_handle copy(OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID));
        ULONGLONG now = GetTickCount64();
        if (copy && now < deadline) {
            WaitForSingleObject(copy.get(), static_cast<DWORD>(deadline - now));
        }
    } while (Process32Next(snapshot.get(), &entry));
}

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    unique_file file(fopen(path.c_str(), "rb"));
    char line[4096];
    while (file && fgets(line, sizeof(line), file.get()) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        lines.push_back(text);
    }
    return lines;
}

class NoCopiesRunTests : public ::testing::Environment {
public:
    void SetUp() override {
        char temp[MAX_PATH];
        DWORD length = GetTempPathA(sizeof(temp), temp);
        ASSERT_TRUE(length > 0 && length < sizeof(temp));
        log_ = std::string(temp, length) + "ondrel_test_copies_" +
               std::to_string(GetCurrentProcessId()) + ".log";
        DeleteFileA(log_.c_str());
        ASSERT_TRUE(SetEnvironmentVariableA(kTestSuiteCopiesVariable, log_.c_str()));
    }

    void TearDown() override {
        WaitForCopies();
        for (const std::string& commandLine : Lines(log_)) {
            ADD_FAILURE() << "a test started a copy of this test program, which ended without "
                             "running: "
                          << commandLine;
        }
        DeleteFileA(log_.c_str());
    }

private:
    std::string log_;
};

// The full name of the test running now, empty between tests, for a
// crash to name: read where no lock can be taken.
char g_runningTest[512] = "";

void NoteRunningTest(const std::string& name) {
    const size_t length = name.size() < sizeof(g_runningTest) ? name.size() : 0;
    memcpy(g_runningTest, name.data(), length);
    g_runningTest[length] = '\0';
}

// Says that the running test crashed and ends the program, before any
// debugger is started on it. Written straight to the handles: the crash
// may have come in the middle of the C library's own output.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* crash) {
    char text[768];
    const int length =
        snprintf(text, sizeof(text),
                 "[  FAILED  ] %s: crashed (exception 0x%08lx); the test program ends here\n",
                 g_runningTest[0] != '\0' ? g_runningTest : "(between tests)",
                 static_cast<unsigned long>(crash->ExceptionRecord->ExceptionCode));
    for (DWORD handle : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        DWORD written = 0;
        if (length > 0) {
            WriteFile(GetStdHandle(handle), text, static_cast<DWORD>(length), &written, nullptr);
        }
    }
    TerminateProcess(GetCurrentProcess(), kTestCrashExitCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The limit in force: the variable's, when it holds a number.
unsigned long TimeLimitMs() {
    char value[32];
    DWORD length = GetEnvironmentVariableA(kTestTimeLimitVariable, value, sizeof(value));
    if (length == 0 || length >= sizeof(value)) {
        return kTestTimeLimitMs;
    }
    char* end = nullptr;
    const unsigned long limit = strtoul(value, &end, 10);
    return end != value && *end == '\0' && limit > 0 ? limit : kTestTimeLimitMs;
}

// Watches each test from its start to its end; one that runs past the
// limit is named and ends the program, as nothing else would end it.
class TimeLimit : public ::testing::EmptyTestEventListener {
public:
    explicit TimeLimit(unsigned long limitMs)
        : limit_(limitMs), testLimit_(limitMs), watcher_([this] { Watch(); }) {
        current_ = this;
    }
    ~TimeLimit() override {
        current_ = nullptr;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        watcher_.join();
    }

    // The watcher of this program's tests, while there is one.
    static TimeLimit* current() { return current_; }

    void Raise(unsigned long limitMs) {
        std::lock_guard<std::mutex> hold(mutex_);
        testLimit_ = limitMs > testLimit_ ? limitMs : testLimit_;
        changed_.notify_all();
    }

    void OnTestStart(const ::testing::TestInfo& test) override {
        std::lock_guard<std::mutex> hold(mutex_);
        name_ = std::string(test.test_suite_name()) + "." + test.name();
        NoteRunningTest(name_);
        started_ = std::chrono::steady_clock::now();
        testLimit_ = limit_;
        running_ = true;
        changed_.notify_all();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::lock_guard<std::mutex> hold(mutex_);
        running_ = false;
        NoteRunningTest(std::string());
        changed_.notify_all();
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> hold(mutex_);
        while (!done_) {
            if (!running_) {
                changed_.wait(hold);
                continue;
            }
            const auto deadline = started_ + std::chrono::milliseconds(testLimit_);
            const std::string name = name_;
            if (changed_.wait_until(hold, deadline) == std::cv_status::timeout && running_ &&
                name_ == name &&
                std::chrono::steady_clock::now() >=
                    started_ + std::chrono::milliseconds(testLimit_)) {
                End(name);
            }
        }
    }

    void End(const std::string& name) const {
        for (FILE* out : {stdout, stderr}) {
            fprintf(out,
                    "[  FAILED  ] %s: still running after %lu ms, the limit of one test; "
                    "the test program ends here\n",
                    name.c_str(), testLimit_);
            fflush(out);
        }
        TerminateProcess(GetCurrentProcess(), kTestTimeLimitExitCode);
    }

    static TimeLimit* current_;
    const unsigned long limit_;
    // The running test's: the program's, or what the test raised it to.
    unsigned long testLimit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string name_;
    std::chrono::steady_clock::time_point started_;
    bool running_ = false;
    bool done_ = false;
    std::thread watcher_;
};

TimeLimit* TimeLimit::current_ = nullptr;

}  // namespace

void RaiseThisTestsTimeLimit(unsigned long limitMs) {
    TimeLimit* limit = TimeLimit::current();
    if (limit != nullptr) {
        limit->Raise(limitMs);
    }
}

int RunTestProgram(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string log;
    if (Inherited(log)) {
        return AskedToRunNoTest() ? RUN_ALL_TESTS() : EndCopy(log);
    }
    ::testing::AddGlobalTestEnvironment(new NoCopiesRunTests);
    SetUnhandledExceptionFilter(EndOnCrash);
    // Owned by GoogleTest's list of listeners from here on.
    ::testing::UnitTest::GetInstance()->listeners().Append(new TimeLimit(TimeLimitMs()));
    return RUN_ALL_TESTS();
}
