// A profile whose "ZWCAD.exe" is a folder, beside a real one. It used to be
// listed, prepared (the add-on's files copied beside the folder, its entry
// written), "started" (the shell opened the folder) and logged as started.
// It is no CAD: only the real profile is found, and it starts silently.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/suite.h"

namespace {

using e2e::LauncherRun;

TEST(ZwcadExeFolder, IsNoCadAndTheRealProfileStartsSilently) {
    e2e::Suite suite;
    e2e::Profile real = suite.AddProfile("Default");
    e2e::Profile folder = suite.AddProfile("Carpeta");
    ASSERT_TRUE(DeleteFileA(folder.exePath.c_str()));
    ASSERT_TRUE(testfs::MakeDirs(folder.exePath));
    ASSERT_TRUE(suite.LockForAdministrators(real));
    ASSERT_TRUE(suite.LockForAdministrators(folder));
    ASSERT_TRUE(suite.ok());

    LauncherRun run(suite, LauncherRun::As::Administrator);
    ASSERT_TRUE(e2e::StartedSilently(run, real, suite.workDir()));
    EXPECT_TRUE(e2e::HoldsRuntimeFiles(real));

    EXPECT_EQ(std::vector<std::string>{"ZWCAD.exe"}, testfs::Listing(folder.folder))
        << "something was copied beside the folder";
    EXPECT_TRUE(testfs::Listing(folder.exePath).empty());
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, folder.regKey() + "\\Applications"));
    bool said = false;
    for (const std::string& text : testlog::TextsOf(run.pid())) {
        said = said || (text.find("\"Carpeta\" skipped") != std::string::npos &&
                        text.find("is a folder") != std::string::npos);
    }
    EXPECT_TRUE(said) << "the log does not say why the profile was left out";
}

}  // namespace
