// ondrel_both.cmd, the install and uninstall command for a machine with
// both ZWCADs, as Wine's cmd runs it: each package's tool where that package
// puts it (the 64-bit Program Files, Program Files (x86)), both run with the
// verb, and the more serious of their two codes kept, in the documented
// order, whichever tool gave it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "test_paths.h"

namespace {

// The codes from the most serious to the least, as DEPLOY.txt orders them.
constexpr unsigned long kBySeriousness[] = {2, 6, 4, 3, 5, 1618, 1, 0};

size_t Rank(unsigned long code) {
    return static_cast<size_t>(
        std::find(std::begin(kBySeriousness), std::end(kBySeriousness), code) -
        std::begin(kBySeriousness));
}

// An environment variable set for the test's children, put back after.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        char old[MAX_PATH];
        const DWORD length = GetEnvironmentVariableA(name, old, sizeof(old));
        had_ = length > 0 && length < sizeof(old);
        old_ = had_ ? std::string(old, length) : std::string();
        ok_ = SetEnvironmentVariableA(name, value.c_str()) != FALSE;
    }
    ~ScopedVariable() { SetEnvironmentVariableA(name_, had_ ? old_.c_str() : nullptr); }
    bool ok() const { return ok_; }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
    bool ok_ = false;
};

class DualRecipe : public ::testing::Test {
protected:
    void SetUp() override {
        for (const std::string& bin : {Bin(programFiles64_), Bin(programFiles32_)}) {
            ASSERT_TRUE(testfs::MakeDirs(bin));
        }
        const std::string stub = std::string(ONDREL_TEST_BIN_DIR) + "\\tests\\stub_deploy.exe";
        ASSERT_TRUE(CopyFileA(stub.c_str(), Tool64().c_str(), FALSE));
        ASSERT_TRUE(CopyFileA(stub.c_str(), Tool32().c_str(), FALSE));
        ASSERT_TRUE(vars64_.ok() && vars32_.ok());
    }

    static std::string Bin(const std::string& programFiles) {
        return programFiles + "\\Brassel\\Ondrel v7\\bin";
    }
    std::string Tool64() const { return Bin(programFiles64_) + "\\ondrel_deploy.exe"; }
    std::string Tool32() const { return Bin(programFiles32_) + "\\ondrel_deploy32.exe"; }

    // The script's code, with what cmd said kept in said_ for the failure
    // message: a code no tool gives (-1 when cmd itself could not be
    // started or waited for) shows there why.
    long RunScript(const std::string& verb) {
        const std::string out = dir_ / "script.out";
        const long code =
            testproc::RunWithOutput("cmd.exe /c \"\"" + std::string(ONDREL_SOURCE_DIR) +
                                        "\\docs\\ondrel_both.cmd\" " + verb + "\"",
                                    out, 30000);
        said_.clear();
        if (!testfs::ReadFile(out, said_)) {
            said_ = "(cmd left no output file)";
        }
        return code;
    }

    testfs::TempDir dir_;
    std::string said_;
    std::string programFiles64_ = dir_ / "Program Files";
    std::string programFiles32_ = dir_ / "Program Files (x86)";
    ScopedVariable vars64_{"ProgramW6432", programFiles64_};
    ScopedVariable vars32_{"ProgramFiles(x86)", programFiles32_};
};

TEST_F(DualRecipe, EndsWithTheMoreSeriousCodeOfEveryPair) {
    for (unsigned long code64 : kBySeriousness) {
        for (unsigned long code32 : kBySeriousness) {
            SCOPED_TRACE(std::to_string(code64) + " from the 64-bit tool, " +
                         std::to_string(code32) + " from the 32-bit one");
            ASSERT_TRUE(
                testfs::WriteFile(Bin(programFiles64_) + "\\code.txt", std::to_string(code64)));
            ASSERT_TRUE(
                testfs::WriteFile(Bin(programFiles32_) + "\\code.txt", std::to_string(code32)));
            const unsigned long expected = Rank(code64) <= Rank(code32) ? code64 : code32;
            EXPECT_EQ(static_cast<long>(expected), RunScript("prepare")) << said_;
        }
    }
}

TEST_F(DualRecipe, RunsEachPackagesToolWithTheVerb) {
    EXPECT_EQ(0, RunScript("remove")) << said_;
    for (const std::string& bin : {Bin(programFiles64_), Bin(programFiles32_)}) {
        std::string runs;
        ASSERT_TRUE(testfs::ReadFile(bin + "\\runs.log", runs)) << bin;
        EXPECT_EQ("remove\n", runs) << bin;
    }
}

// A tool that is not there is a failure, never a success.
TEST_F(DualRecipe, AMissingToolFailsTheScript) {
    ASSERT_TRUE(DeleteFileA(Tool32().c_str()));
    EXPECT_NE(0, RunScript("prepare")) << said_;
}

}  // namespace
