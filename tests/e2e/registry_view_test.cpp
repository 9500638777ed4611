// Each build reads the registry view of its own bitness: the 64-bit
// launcher sees the profiles of the 64-bit view, the 32-bit launcher those
// of the 32-bit view, and neither touches the other view.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/support/case_names.h"
#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/suite.h"
#include "test_paths.h"

namespace {

using testcase::operator<<;

using e2e::LauncherRun;

const REGSAM kOwnView = ONDREL_BUILD_IS_32BIT ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
const REGSAM kOtherView = ONDREL_BUILD_IS_32BIT ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;

// Profiles in both views, under other names or under the same one; this
// build must only find the one in its own view.
struct ViewCase {
    const char* label;
    const char* ownKey;
    const char* otherKey;
};

class RegistryView : public ::testing::TestWithParam<ViewCase> {
protected:
    e2e::Suite suite_;
};

TEST_P(RegistryView, FindsAndStartsOnlyTheProfileOfItsOwnView) {
    e2e::Profile own = suite_.AddProfile(GetParam().ownKey, kOwnView);
    e2e::Profile other = suite_.AddProfile(GetParam().otherKey, kOtherView);
    ASSERT_TRUE(suite_.ok());

    LauncherRun run(suite_, LauncherRun::As::Administrator);
    // One profile seen, so it starts without asking.
    ASSERT_TRUE(e2e::EndedWithoutAWindow(run));

    ASSERT_EQ(1u, own.WaitForStarts(1).size());
    EXPECT_TRUE(other.Starts().empty());
    EXPECT_TRUE(e2e::HoldsText(HKEY_LOCAL_MACHINE, own.entryKey(), "LOADER", suite_.menuModule(),
                               kOwnView, true));
    EXPECT_FALSE(
        testreg::KeyExists(HKEY_LOCAL_MACHINE, other.regKey() + "\\Applications", kOtherView));
    EXPECT_TRUE(e2e::HoldsText(HKEY_CURRENT_USER, suitefacts::kChoiceV7, "CAD", own.name));
}

INSTANTIATE_TEST_SUITE_P(Profiles, RegistryView,
                         ::testing::Values(ViewCase{"DifferentNames", "Propio", "Ajeno"},
                                           ViewCase{"SameName", "Default", "Default"}),
                         testcase::ByLabel());

}  // namespace
