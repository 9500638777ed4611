#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "prepare_fixtures.h"
#include "tests/support/process.h"

// The launcher's folder is wherever its executable lies, so it may be long.
// Each row puts a copy of the probe into a folder of the given length and
// lets it work from there: paths that no longer fit their 256-byte buffers
// fail the operation, nothing is cut short, and nothing is created.

namespace {

using namespace preptest;

class LongLauncherFolder : public ::testing::Test {
protected:
    ScopedVendorKeys keys_;
    testfs::TempDir suite_;
    std::string launcher_;

    // A launcher folder of exactly `length` characters inside the suite,
    // holding the probe as "p.exe".
    void PlaceLauncher(size_t length) {
        launcher_ = suite_.path() + "\\";
        launcher_.append(length - launcher_.size(), 'L');
        ASSERT_EQ(length, launcher_.size());
        ASSERT_TRUE(testfs::Copy(ProbeExe(), launcher_ + "\\p.exe"));
    }
    long Probe(const std::string& arguments) {
        return testproc::Run(Quote(launcher_ + "\\p.exe") + " " + arguments, 30000);
    }
};

// "<folder>\Menu7.dll" is 255 characters for a folder of 245. At 252 the
// executable's own path no longer fits, so the folder itself is unknown.
TEST_F(LongLauncherFolder, RegistrationNeedsTheWholeModulePath) {
    for (size_t length : {245u, 246u, 252u}) {
        SCOPED_TRACE(length);
        (void)testreg::DeleteTree(HKEY_LOCAL_MACHINE, kProfileKey);
        ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, kProfileKey));
        PlaceLauncher(length);
        std::string module = launcher_ + "\\Menu7.dll";
        // At 252 the module's path is longer than the system's own limit;
        // whether it can be made or not, the folder is unknown to the probe.
        bool placed = testfs::WriteFile(module, "MZ menu");
        if (length != 252u) {
            ASSERT_TRUE(placed);
        }
        const bool fits = length == 245u;

        EXPECT_EQ(fits ? kProbeTrue : kProbeFalse,
                  Probe("register " + Quote(kProfileKey) + " \"\" 0"));
        if (fits) {
            EXPECT_EQ(
                module,
                testreg::Get(HKEY_LOCAL_MACHINE, AppsKey() + "\\" + kEntryName, "LOADER").Text());
        } else {
            EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, AppsKey()));
        }

        // The user's entry naming the right module, however long its path.
        std::string entry = AppsKey() + "\\" + kEntryName;
        ASSERT_TRUE(testreg::SetDword(HKEY_CURRENT_USER, entry, "LOADCTRLS", 2));
        ASSERT_TRUE(
            testreg::SetString(HKEY_CURRENT_USER, entry, "LOADER", launcher_ + "\\Menu7.zrx"));
        EXPECT_EQ(fits ? kProbeTrue : kProbeFalse,
                  Probe("registered " + Quote(kProfileKey) + " \"\" 0"));
        (void)testfs::RemoveTree(module);
    }
}

// The runtime folder "<folder>\..\dotnet" and each file's path in it must
// fit. With a folder of 230 only "WMSOndrel7.dll" (255 characters) still
// does; at 246 the runtime folder itself does not.
TEST_F(LongLauncherFolder, EachRuntimeFileNeedsItsWholePath) {
    struct Row {
        size_t length;
        bool result;
        bool wmsCopied;
        bool othersCopied;
    };
    for (const Row& row : {Row{200, true, true, true}, Row{230, false, true, false},
                           Row{246, false, false, false}, Row{252, false, false, false}}) {
        SCOPED_TRACE(row.length);
        testfs::TempDir cad;
        for (const char* name : kRuntimeFiles) {
            ASSERT_TRUE(testfs::WriteFile(suite_ / (std::string("dotnet\\") + name), name));
        }
        PlaceLauncher(row.length);
        EXPECT_EQ(row.result ? kProbeTrue : kProbeFalse,
                  Probe("runtime " + Quote(cad.path()) + " ..\\dotnet"));
        for (const char* name : kRuntimeFiles) {
            bool wms = std::string(name) == "WMSOndrel7.dll";
            EXPECT_EQ(wms ? row.wmsCopied : row.othersCopied, testfs::Exists(cad / name)) << name;
        }
    }
}

// A whole preparation from a long launcher folder either does all of its
// work or none: every path is built before the first file is copied. The
// longest runtime file, "superficiesOndrel7.dll", lies 33 characters past
// the folder through "\..\dotnet\" (a folder of 222 fits, 223 does not)
// and 36 past it through "\..\dotnet1.1\" (219 fits, 220 does not); those
// rows used to copy some files and leave the rest, for good.
TEST_F(LongLauncherFolder, APreparationEitherDoesAllOfItsWorkOrTouchesNothing) {
    struct Row {
        size_t length;
        int version;
        int subVersion;
        bool ready;
    };
    const std::string entry = AppsKey() + "\\" + kEntryName;
    for (const Row& row : {Row{222, 2018, -1, true}, Row{223, 2018, -1, false},
                           Row{219, 15, 2, true}, Row{220, 15, 2, false}}) {
        SCOPED_TRACE(::testing::Message() << row.length << " for " << row.version);
        const bool older = row.version == 15;
        (void)testreg::DeleteTree(HKEY_LOCAL_MACHINE, kProfileKey);
        ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, kProfileKey));
        testfs::TempDir cad;
        for (const char* name : kRuntimeFiles) {
            ASSERT_TRUE(testfs::WriteFile(suite_ / (std::string("dotnet\\") + name), name));
            ASSERT_TRUE(testfs::WriteFile(suite_ / (std::string("dotnet1.1\\") + name), name));
        }
        ASSERT_TRUE(testfs::WriteFile(suite_ / "dotnet\\zwcad.exe.config", "host config"));
        PlaceLauncher(row.length);
        ASSERT_TRUE(testfs::WriteFile(launcher_ + "\\Menu7.dll", "MZ menu"));

        EXPECT_EQ(row.ready ? kProbeTrue : kProbeFalse,
                  Probe("prepare " + Quote(cad.path()) + " " + Quote(kProfileKey) + " " +
                        std::to_string(row.version) + " " + std::to_string(row.subVersion)));
        std::vector<std::string> expected;
        if (row.ready) {
            expected.assign(std::begin(kRuntimeFiles), std::end(kRuntimeFiles));
            if (!older) {
                expected.push_back("zwcad.exe.config");
            }
            std::sort(expected.begin(), expected.end());
        }
        std::vector<std::string> listing = testfs::Listing(cad.path());
        std::sort(listing.begin(), listing.end());
        EXPECT_EQ(expected, listing);
        EXPECT_EQ(row.ready, testreg::KeyExists(HKEY_LOCAL_MACHINE, AppsKey()))
            << "the registration went ahead of the check";
        if (row.ready) {
            EXPECT_EQ(launcher_ + "\\Menu7.dll",
                      testreg::Get(HKEY_LOCAL_MACHINE, entry, "LOADER").Text());
        }
        (void)testfs::RemoveTree(launcher_);
    }
}

}  // namespace
