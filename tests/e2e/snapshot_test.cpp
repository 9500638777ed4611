// The snapshots the deployment tests compare before and after a run: a
// difference anywhere in a key shows, however large its values are, and
// what a snapshot cannot read fails the test that took it, so that both
// sides never match on what neither read.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/scoped.h"
#include "tests/support/e2e/deploy_run.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/files.h"

namespace {

// Larger than any fixed buffer a reader might take for a value.
const size_t kLarge = 64 * 1024;

[[nodiscard]] bool SetBytes(const std::string& key, const std::string& bytes) {
    return testreg::SetRaw(HKEY_LOCAL_MACHINE, key, "Grande", REG_BINARY, bytes.data(),
                           static_cast<DWORD>(bytes.size()));
}

TEST(RegistrySnapshot, ShowsADifferenceInTheLastByteOfALargeValue) {
    e2e::Suite suite;
    const e2e::Profile profile = suite.AddProfile("Default");
    ASSERT_TRUE(suite.ok());
    std::string bytes(kLarge, 'a');
    bytes += '\0';
    ASSERT_TRUE(SetBytes(profile.regKey(), bytes));
    const std::string before = e2e::RegistrySnapshot(HKEY_LOCAL_MACHINE, profile.regKey());
    EXPECT_NE(std::string::npos, before.find(bytes)) << "the value is not there whole";
    bytes[kLarge - 1] = 'b';
    ASSERT_TRUE(SetBytes(profile.regKey(), bytes));
    EXPECT_NE(before, e2e::RegistrySnapshot(HKEY_LOCAL_MACHINE, profile.regKey()));
}

// The values after a large one are there too, and a key below them.
TEST(RegistrySnapshot, KeepsReadingPastALargeValue) {
    e2e::Suite suite;
    const e2e::Profile profile = suite.AddProfile("Default");
    ASSERT_TRUE(suite.ok());
    ASSERT_TRUE(SetBytes(profile.regKey(), std::string(kLarge, 'a')));
    ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, profile.regKey(), "Zeta", "despues"));
    ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, profile.regKey() + "\\Debajo"));
    const std::string snapshot = e2e::RegistrySnapshot(HKEY_LOCAL_MACHINE, profile.regKey());
    EXPECT_NE(std::string::npos, snapshot.find("Zeta type 1 = despues")) << snapshot.substr(0, 200);
    EXPECT_NE(std::string::npos, snapshot.find(profile.regKey() + "\\Debajo]"));
}

// Nobody but the system may open it, not even this process.
constexpr const char* kSystemOnlySddl = "D:P(A;OICI;KA;;;SY)";

TEST(RegistrySnapshot, FailsOnAChildKeyItCannotOpen) {
    e2e::Suite suite;
    const e2e::Profile profile = suite.AddProfile("Default");
    ASSERT_TRUE(suite.ok());
    const std::string closed = profile.regKey() + "\\Cerrada";
    ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, closed, "Dentro", "unseen"));
    ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, closed, kSystemOnlySddl));
    unique_hkey probe;
    ASSERT_NE(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, closed.c_str(), 0, KEY_READ, probe.put()))
        << "the key was to be closed to this process";
    EXPECT_NONFATAL_FAILURE((void)e2e::RegistrySnapshot(HKEY_LOCAL_MACHINE, profile.regKey()),
                            "cannot open");
}

// Every child key is read in the view the snapshot was asked for, though
// the same path holds another key in the other view. Each build shows a
// child read in its own view instead: the 32-bit one in the first row, the
// 64-bit one in the second.
TEST(RegistrySnapshot, ReadsEveryChildKeyInTheViewItWasAskedFor) {
    const struct {
        const char* label;
        REGSAM view;
        REGSAM other;
    } kViews[] = {
        {"the 64-bit view", KEY_WOW64_64KEY, KEY_WOW64_32KEY},
        {"the 32-bit view", KEY_WOW64_32KEY, KEY_WOW64_64KEY},
    };
    for (const auto& c : kViews) {
        SCOPED_TRACE(c.label);
        e2e::Suite suite;
        const e2e::Profile profile = suite.AddProfile("Default", c.view);
        ASSERT_TRUE(suite.ok());
        const std::string child = profile.regKey() + "\\Hijo";
        ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, child, "lado", "asked", REG_SZ, c.view));
        ASSERT_TRUE(
            testreg::SetString(HKEY_LOCAL_MACHINE, child, "lado", "other", REG_SZ, c.other));
        const std::string snapshot =
            e2e::RegistrySnapshot(HKEY_LOCAL_MACHINE, profile.regKey(), c.view);
        EXPECT_NE(std::string::npos, snapshot.find("[" + child + "]\nlado type 1 = asked"))
            << snapshot;
        EXPECT_EQ(std::string::npos, snapshot.find("other")) << snapshot;
    }
}

TEST(FolderSnapshot, FailsOnAFileItCannotRead) {
    testfs::TempDir dir;
    ASSERT_TRUE(testfs::WriteFile(dir / "legible.dll", "read"));
    ASSERT_TRUE(testfs::WriteFile(dir / "sub\\retenido.dll", "held"));
    // Held open without sharing: nobody else may read it meanwhile.
    unique_hfile held(CreateFileA((dir / "sub\\retenido.dll").c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    EXPECT_NONFATAL_FAILURE((void)e2e::FolderSnapshot(dir.path()), "retenido.dll");
    held.reset();
    const std::string snapshot = e2e::FolderSnapshot(dir.path());
    EXPECT_NE(std::string::npos, snapshot.find("sub\\retenido.dll 4 bytes")) << snapshot;
    EXPECT_NE(std::string::npos, snapshot.find(": held\n")) << snapshot;
}

}  // namespace
