// The snapshots the deployment tests compare before and after a run: a
// difference anywhere in a key shows, however large its values are.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/support/e2e/deploy_run.h"
#include "tests/support/e2e/suite.h"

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

}  // namespace
