// An update of the suite as Windows Installer brings it: the new version's
// files keep their build time, earlier than the copies the last version's
// prepare made, and often the old size; the old version's remove does not
// run in between. The tool's prepare then still brings the new bytes, its
// check says what is left to bring, and its remove later takes every
// version of the suite's own copy of the host's configuration, but never
// the host's own, nor a key that was there before.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/support/e2e/checks.h"
#include "tests/support/e2e/deploy_fixture.h"
#include "tests/support/e2e/deploy_run.h"
#include "tests/support/e2e/suite.h"

namespace {

using e2e::DeployResult;
using e2e::Profile;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Every file a 2018 profile's preparation takes from dotnet\.
std::vector<std::string> PreparedFiles() {
    std::vector<std::string> files(std::begin(suitefacts::kRuntimeFiles),
                                   std::end(suitefacts::kRuntimeFiles));
    files.push_back(suitefacts::kHostConfig);
    return files;
}

// `bytes` as another version would ship them: as many bytes, other ones.
std::string NextVersionOf(std::string bytes) {
    for (char& c : bytes) {
        if (c >= 'a' && c < 'z') {
            ++c;
            break;
        }
    }
    return bytes;
}

class DeployUpgrade : public e2e::TwoManagedProfiles, public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Lay()); }

    std::string InSuite(const std::string& file) const {
        return suite_.root() + "\\dotnet\\" + file;
    }
    static std::string InCad(const Profile& profile, const std::string& file) {
        return profile.folder + "\\" + file;
    }
    static std::string Read(const std::string& path) {
        std::string bytes;
        return testfs::ReadFile(path, bytes) ? bytes : std::string("<missing>");
    }

    // The suite's file as the next version ships it: other bytes, the same
    // size, and the time it was built, an hour before `copyTime`.
    void Update(const std::string& file, int64_t copyTime) {
        const std::string bytes = NextVersionOf(Read(InSuite(file)));
        ASSERT_TRUE(testfs::WriteFile(InSuite(file), bytes));
        ASSERT_TRUE(testfs::SetModificationTime(InSuite(file), copyTime - 3600));
    }
    void UpdateEverything() {
        const int64_t copyTime = testfs::ModificationTime(InCad(first_, "ejesOndrel7.dll"));
        for (const std::string& file : PreparedFiles()) {
            Update(file, copyTime);
        }
    }

    std::string Record() const {
        return e2e::RegistrySnapshot(HKEY_LOCAL_MACHINE, suitefacts::kDeployRecord);
    }
};

TEST_F(DeployUpgrade, ANewVersionOfTheSameSizeAndAnEarlierTimeIsBroughtIn) {
    DeployResult first = Deploy("prepare");
    ASSERT_EQ(suitefacts::kDeployDone, first.exitCode) << e2e::Describe(first);
    UpdateEverything();

    DeployResult before = Deploy("check");
    EXPECT_EQ(suitefacts::kDeployFailed, before.exitCode) << e2e::Describe(before);
    EXPECT_EQ("", before.out);
    for (const std::string& file : PreparedFiles()) {
        EXPECT_EQ(2u, Occurrences(before.err, file)) << file << " named once per profile\n"
                                                     << e2e::Describe(before);
    }

    DeployResult prepared = Deploy("prepare");
    EXPECT_EQ(suitefacts::kDeployDone, prepared.exitCode) << e2e::Describe(prepared);
    for (const Profile* profile : {&first_, &second_}) {
        for (const std::string& file : PreparedFiles()) {
            EXPECT_EQ(Read(InSuite(file)), Read(InCad(*profile, file))) << profile->key << file;
            // The launcher's own rule finds the copy up to date as well.
            EXPECT_GE(testfs::ModificationTime(InCad(*profile, file)),
                      testfs::ModificationTime(InSuite(file)))
                << file;
        }
    }
    DeployResult after = Deploy("check");
    EXPECT_EQ(suitefacts::kDeployDone, after.exitCode) << e2e::Describe(after);
    EXPECT_TRUE(e2e::HasLineFor(after, first_));
    EXPECT_TRUE(e2e::HasLineFor(after, second_));
}

// ZWCAD's own configuration is never the suite's to replace or delete,
// whatever version of the suite comes; the suite's copy in the other
// profile's folder follows each version and goes on removal, as does the
// record of it.
TEST_F(DeployUpgrade, TheHostsOwnConfigurationStaysAndTheSuitesCopyFollowsEachVersion) {
    const std::string hostsOwn = Read(InSuite(suitefacts::kHostConfig));  // even the same bytes
    ASSERT_TRUE(testfs::WriteFile(InCad(first_, suitefacts::kHostConfig), hostsOwn));
    const std::string registryBefore = Registry();
    for (int version = 1; version <= 3; ++version) {
        SCOPED_TRACE(version);
        DeployResult prepared = Deploy("prepare");
        ASSERT_EQ(suitefacts::kDeployDone, prepared.exitCode) << e2e::Describe(prepared);
        EXPECT_EQ(Read(InSuite(suitefacts::kHostConfig)),
                  Read(InCad(second_, suitefacts::kHostConfig)));
        EXPECT_EQ(hostsOwn, Read(InCad(first_, suitefacts::kHostConfig)));
        DeployResult checked = Deploy("check");
        EXPECT_EQ(suitefacts::kDeployDone, checked.exitCode) << e2e::Describe(checked);
        Update(suitefacts::kHostConfig,
               testfs::ModificationTime(InCad(second_, suitefacts::kHostConfig)));
    }
    // The suite's file is now a fourth version no prepare brought: the copy
    // there is the third, which the suite wrote, and goes all the same.
    DeployResult removed = Deploy("remove");
    EXPECT_EQ(suitefacts::kDeployDone, removed.exitCode) << e2e::Describe(removed);
    EXPECT_FALSE(testfs::Exists(InCad(second_, suitefacts::kHostConfig)));
    EXPECT_EQ(hostsOwn, Read(InCad(first_, suitefacts::kHostConfig)));
    EXPECT_TRUE(Contains(removed.out, suitefacts::kHostConfig)) << "the kept one is named";
    EXPECT_EQ("(no key)", Record());
    EXPECT_EQ(registryBefore, Registry());
}

// prepare makes the "Applications" key of a profile that had none; remove
// deletes it again once empty, and keeps one that was there before.
TEST_F(DeployUpgrade, RemoveTakesTheApplicationsKeyOnlyWhereItWasMade) {
    ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, second_.regKey() + "\\Applications"));
    ASSERT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, first_.regKey() + "\\Applications"));
    const std::string registryBefore = Registry();
    const std::string cadBefore = Cad();
    DeployResult prepared = Deploy("prepare");
    ASSERT_EQ(suitefacts::kDeployDone, prepared.exitCode) << e2e::Describe(prepared);
    ASSERT_NE("(no key)", Record());

    DeployResult removed = Deploy("remove");
    EXPECT_EQ(suitefacts::kDeployDone, removed.exitCode) << e2e::Describe(removed);
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, first_.regKey() + "\\Applications"));
    EXPECT_TRUE(testreg::KeyExists(HKEY_LOCAL_MACHINE, second_.regKey() + "\\Applications"));
    EXPECT_EQ(registryBefore, Registry());
    EXPECT_EQ(cadBefore, Cad());
    EXPECT_EQ("(no key)", Record());
}

// The record says which copies of the host's configuration are the suite's
// and so may be deleted: one that users may change is not believed. A user
// who could write it would name the host's own file in another folder the
// suite's, and the privileged remove would delete it.
TEST_F(DeployUpgrade, ARecordUsersMayChangeIsRefusedAndDeletesNothing) {
    const std::string hostsOwn = Read(InSuite(suitefacts::kHostConfig));
    ASSERT_TRUE(testfs::WriteFile(InCad(first_, suitefacts::kHostConfig), hostsOwn));
    DeployResult prepared = Deploy("prepare");
    ASSERT_EQ(suitefacts::kDeployDone, prepared.exitCode) << e2e::Describe(prepared);

    // The forgery: the second folder's recorded versions, given to the first.
    const std::string versions =
        std::string(suitefacts::kDeployRecord) + "\\" + suitefacts::kHostConfig;
    char list[4096];
    DWORD size = sizeof(list);
    ASSERT_EQ(ERROR_SUCCESS,
              RegGetValueA(HKEY_LOCAL_MACHINE, versions.c_str(), second_.folder.c_str(),
                           RRF_RT_REG_MULTI_SZ, nullptr, list, &size));
    ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, versions,
                                    "O:BAD:P(A;OICI;KA;;;BA)(A;OICI;KA;;;SY)(A;OICI;KA;;;BU)"));
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueA(HKEY_LOCAL_MACHINE, versions.c_str(),
                                             first_.folder.c_str(), REG_MULTI_SZ, list, size));

    // The key is named as the rule's refusals name keys (its path below HKLM).
    const std::string named = std::string("Deployment\\") + suitefacts::kHostConfig;
    DeployResult removed = Deploy("remove");
    EXPECT_EQ(suitefacts::kDeployOthersMayChange, removed.exitCode) << e2e::Describe(removed);
    EXPECT_EQ(hostsOwn, Read(InCad(first_, suitefacts::kHostConfig)));
    EXPECT_TRUE(Contains(removed.err, named)) << e2e::Describe(removed);
}

// ---------------------------------------------------------------------------
// An incomplete suite, whatever the profiles.

class DeployIncompleteSuite : public e2e::ManagedMachine, public ::testing::Test {
protected:
    std::string InSuite(const std::string& file) const { return suite_.root() + "\\" + file; }
};

// Of an incomplete suite and no profile, the suite is the more serious:
// 4, and the file named, with no profile, or none of the one named.
TEST_F(DeployIncompleteSuite, GivesFourBeforeThree) {
    ASSERT_TRUE(suite_.ok());
    ASSERT_TRUE(DeleteFileA(InSuite("dotnet\\WMSOndrel7.dll").c_str()));
    struct Case {
        const char* label;
        const char* arguments;
        unsigned long code;
    };
    const Case cases[] = {
        {"prepare, no profile", "prepare", suitefacts::kDeploySuiteIncomplete},
        {"check, no profile", "check", suitefacts::kDeploySuiteIncomplete},
        {"check of a profile not there", "check --profile Nada",
         suitefacts::kDeploySuiteIncomplete},
        // remove never needs the suite's files: no profile is its answer.
        {"remove, no profile", "remove", suitefacts::kDeployNoProfile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DeployResult run = Deploy(c.arguments);
        EXPECT_EQ(c.code, run.exitCode) << e2e::Describe(run);
        EXPECT_EQ(c.code == suitefacts::kDeploySuiteIncomplete,
                  Contains(run.err, "missing " + suite_.bin() + "\\..\\dotnet\\WMSOndrel7.dll"))
            << e2e::Describe(run);
    }
}

class DeployIncompleteSuiteTwoProfiles : public e2e::TwoManagedProfiles, public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Lay()); }
    std::string InSuite(const std::string& file) const { return suite_.root() + "\\" + file; }
};

// Two profiles that would take the same missing file: named once.
TEST_F(DeployIncompleteSuiteTwoProfiles, NamesAMissingFileOnce) {
    ASSERT_TRUE(DeleteFileA(InSuite("dotnet\\WMSOndrel7.dll").c_str()));
    for (const char* verb : {"prepare", "check"}) {
        SCOPED_TRACE(verb);
        DeployResult run = Deploy(verb);
        EXPECT_EQ(suitefacts::kDeploySuiteIncomplete, run.exitCode) << e2e::Describe(run);
        EXPECT_EQ(1u, Occurrences(run.err, "WMSOndrel7.dll")) << e2e::Describe(run);
    }
}

// A suite that lost a file after it was prepared is still taken out:
// remove compares with what is there, deletes the copies it can tell for
// the suite's, and ends with 0.
TEST_F(DeployIncompleteSuiteTwoProfiles, RemoveStillRemovesAndEndsWithZero) {
    const std::string registryBefore = Registry();
    DeployResult prepared = Deploy("prepare");
    ASSERT_EQ(suitefacts::kDeployDone, prepared.exitCode) << e2e::Describe(prepared);
    ASSERT_TRUE(DeleteFileA(InSuite("dotnet\\WMSOndrel7.dll").c_str()));
    DeployResult removed = Deploy("remove");
    EXPECT_EQ(suitefacts::kDeployDone, removed.exitCode) << e2e::Describe(removed);
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, first_.entryKey()));
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, second_.entryKey()));
    EXPECT_FALSE(testfs::Exists(first_.folder + "\\ejesOndrel7.dll"));
    EXPECT_FALSE(testfs::Exists(second_.folder + "\\" + suitefacts::kHostConfig));
    // The one the suite no longer has cannot be told for its own: kept, named.
    EXPECT_TRUE(testfs::Exists(first_.folder + "\\WMSOndrel7.dll"));
    EXPECT_TRUE(Contains(removed.out, "WMSOndrel7.dll")) << e2e::Describe(removed);
    EXPECT_EQ(registryBefore, Registry());
}

}  // namespace
