// Profiles whose "Location" is empty or relative, with a ZWCAD.exe in the
// folder the launcher is started from: that is no CAD folder, and nothing
// may be copied into it or started from it, with full rights least of all.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/suite.h"
#include "tests/support/e2e/ui_probe.h"
#include "test_paths.h"

namespace {

using testcase::operator<<;

using e2e::LauncherRun;

struct LocationCase {
    const char* label;
    bool withWholeProfile;  // a usable profile besides the relative ones
};

class RelativeLocations : public ::testing::TestWithParam<LocationCase> {
protected:
    void SetUp() override {
        const std::string stub = std::string(ONDREL_TEST_BIN_DIR) + "\\tests\\stub_zwcad.exe";
        // A ZWCAD.exe for every way the relative values could be read.
        for (const std::string& folder : {here_, here_ + "\\ZW"}) {
            ASSERT_TRUE(testfs::Copy(stub, folder + "\\ZWCAD.exe"));
        }
        for (const auto& value : kValues) {
            ASSERT_TRUE(testreg::SetString(
                HKEY_LOCAL_MACHINE, std::string(suitefacts::kReleaseKey) + "\\" + value.first,
                "Location", value.second));
        }
        if (GetParam().withWholeProfile) {
            whole_ = suite_.AddProfile("Whole");
        }
        ASSERT_TRUE(suite_.ok());
    }

    // Nothing of the launcher's in the current folder or below it.
    void ExpectNothingHere() {
        for (const std::string& folder : {here_, here_ + "\\ZW"}) {
            SCOPED_TRACE(folder);
            EXPECT_FALSE(testfs::Exists(folder + "\\started.log")) << "its ZWCAD.exe was started";
            EXPECT_FALSE(testfs::Exists(folder + "\\" + suitefacts::kHostConfig));
            for (const std::string file : suitefacts::kRuntimeFiles) {
                EXPECT_FALSE(testfs::Exists(folder + "\\" + file)) << file;
            }
        }
        for (const auto& value : kValues) {
            EXPECT_FALSE(testreg::KeyExists(
                HKEY_LOCAL_MACHINE,
                std::string(suitefacts::kReleaseKey) + "\\" + value.first + "\\Applications"));
        }
    }

    const std::vector<std::pair<std::string, std::string>> kValues = {
        {"Empty", ""}, {"Dot", "."}, {"Relative", "ZW"}, {"RelativeSlash", "ZW\\"}};
    e2e::Suite suite_;
    std::string here_ = suite_.workDir();
    e2e::Profile whole_;
};

TEST_P(RelativeLocations, AreNoCadFolders) {
    LauncherRun run(suite_, LauncherRun::As::Administrator);
    ASSERT_TRUE(run.started());
    if (GetParam().withWholeProfile) {
        // The only profile left: started at once, without a window.
        ASSERT_TRUE(e2e::EndedWithoutAWindow(run));
        auto starts = whole_.WaitForStarts(1);
        ASSERT_EQ(1u, starts.size());
        EXPECT_TRUE(e2e::StartedByShellOpen(starts[0], whole_, here_));
        EXPECT_TRUE(e2e::HoldsRuntimeFiles(whole_));
    } else {
        // No profile at all: the box that says so, and nothing else.
        HWND box = run.WaitForWindow();
        ASSERT_NE(nullptr, box);
        EXPECT_FALSE(e2e::IsChooser(box)) << "the relative profiles were listed";
        bool saysNoCad = false;
        for (HWND child : e2e::Children(box)) {
            saysNoCad = saysNoCad || e2e::Text(child) == "No hay una version del CAD instalada.";
        }
        EXPECT_TRUE(saysNoCad);
        EXPECT_TRUE(e2e::Click(e2e::Child(box, IDOK)));
        ASSERT_TRUE(run.WaitForExit());
        EXPECT_EQ(1u, run.windowsSeen().size());
    }
    ExpectNothingHere();
}

INSTANTIATE_TEST_SUITE_P(Profiles, RelativeLocations,
                         ::testing::Values(LocationCase{"OnlyRelative", false},
                                           LocationCase{"BesideAWholeOne", true}),
                         testcase::ByLabel());

}  // namespace
