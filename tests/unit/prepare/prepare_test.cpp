#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "hosts/cad_t.h"
#include "prepare_fixtures.h"

namespace {

using namespace preptest;

std::string EntryKey() {
    return AppsKey() + "\\" + kEntryName;
}

class PrepareTest : public ::testing::Test {
protected:
    ScopedVendorKeys keys_;
    testfs::ScopedFolder dotnet_{SuiteFolder() + "\\dotnet"};
    testfs::ScopedFolder dotnet11_{SuiteFolder() + "\\dotnet1.1"};
    testfs::TempDir cad_;
    std::unique_ptr<testfs::ScopedFile> module_;
    cad_t record_;

    void SetUp() override {
        const std::string refusal = OwnSuiteRefusal();
        if (!refusal.empty()) {
            GTEST_SKIP() << refusal;
        }
        for (const char* name : kRuntimeFiles) {
            ASSERT_TRUE(testfs::WriteFile(dotnet_ / name, std::string("net:") + name));
            ASSERT_TRUE(testfs::WriteFile(dotnet11_ / name, std::string("net11:") + name));
        }
        ASSERT_TRUE(testfs::WriteFile(dotnet_ / "zwcad.exe.config", "host config"));
        ASSERT_TRUE(testfs::WriteFile(dotnet11_ / "zwcad.exe.config", "not this one"));

        // As discovery describes a ZWCAD 2018 profile.
        memset(&record_, 0, sizeof(record_));
        record_.version = 2018;
        record_.subVersion = -1;
        strcpy(record_.regKey, kProfileKey);
        strcpy(record_.name, "ZWCAD 2018 [OndrelPrepareTest]");
        strcpy(record_.location, cad_.path().c_str());
        strcpy(record_.exePath, (cad_ / "ZWCAD.exe").c_str());
    }

    void WithMenuModule() {
        module_.reset(new testfs::ScopedFile(LauncherFolder() + "\\Menu7.dll", "MZ menu"));
        ASSERT_TRUE(module_->ok());
    }
    // The user's copy of the profile already lists the add-on.
    void RegisteredForUser() {
        ASSERT_TRUE(testreg::SetDword(HKEY_CURRENT_USER, EntryKey(), "LOADCTRLS", 2));
        ASSERT_TRUE(testreg::SetString(HKEY_CURRENT_USER, EntryKey(), "LOADER",
                                       LauncherFolder() + "\\Menu7.zrx"));
    }
    void MachineProfile(const char* sddl = nullptr) {
        ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, kProfileKey));
        if (sddl != nullptr) {
            ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, kProfileKey, sddl));
        }
    }

    // Prepares the record and checks what holds after every call: the result
    // is what `ready` says, and nothing else of the record changed.
    bool Prepare() {
        cad_t before = record_;
        record_.ready = !record_.ready;  // a stale flag must be recomputed
        bool result = record_.Prepare();
        EXPECT_EQ(result, record_.ready);
        ExpectSameApartFromReady(before, record_);
        return result;
    }
    static void ExpectSameApartFromReady(const cad_t& a, const cad_t& b) {
        EXPECT_EQ(a.version, b.version);
        EXPECT_EQ(a.subVersion, b.subVersion);
        EXPECT_EQ(a.use64View, b.use64View);
        for (auto field : {&cad_t::regKey, &cad_t::appsParent, &cad_t::name, &cad_t::location,
                           &cad_t::exePath, &cad_t::spare}) {
            EXPECT_EQ(0, memcmp(a.*field, b.*field, kCadTextCapacity));
        }
    }

    std::string InCad(const char* name) { return ReadAll(cad_ / name); }
    bool RuntimeFilesFrom(const std::string& tag) {
        for (const char* name : kRuntimeFiles) {
            if (InCad(name) != tag + name) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(PrepareTest, AUserEntryMeansNothingIsWrittenAndTheFilesDecide) {
    RegisteredForUser();
    MachineProfile();
    WithMenuModule();
    EXPECT_TRUE(Prepare());
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, AppsKey()));
    EXPECT_TRUE(RuntimeFilesFrom("net:"));
    EXPECT_EQ("host config", InCad("zwcad.exe.config"));

    ASSERT_TRUE(testfs::RemoveTree(cad_ / "WMSOndrel7.dll"));
    ASSERT_TRUE(testfs::MakeDirs(cad_ / "WMSOndrel7.dll"));
    EXPECT_FALSE(Prepare());
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, AppsKey()));
}

// Without the right to write the machine's profile the registration fails,
// yet the files are still put in place.
TEST_F(PrepareTest, AFailedRegistrationStillSynchronises) {
    MachineProfile(testreg::kReadOnlySddl);
    WithMenuModule();
    EXPECT_FALSE(Prepare());
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, AppsKey()));
    EXPECT_TRUE(RuntimeFilesFrom("net:"));
    EXPECT_EQ("host config", InCad("zwcad.exe.config"));
}

// With the right to write, the entry is written; the user's hive still lacks
// it, so every later preparation writes it again.
TEST_F(PrepareTest, AnAdministratorWritesTheEntryOnEveryPreparation) {
    MachineProfile();
    WithMenuModule();
    EXPECT_TRUE(Prepare());
    std::string written = LauncherFolder() + "\\Menu7.dll";
    EXPECT_EQ(written, testreg::Get(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER").Text());

    ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER", "C:\\stale.dll"));
    EXPECT_TRUE(Prepare());
    EXPECT_EQ(written, testreg::Get(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER").Text());

    // Without the rights to write the profile: an entry that holds what
    // would be written needs no write, one that differs cannot be mended.
    ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, kProfileKey, testreg::kReadOnlySddl));
    EXPECT_TRUE(Prepare()) << "the entry is current";
    ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER", "C:\\stale.dll"));
    EXPECT_FALSE(Prepare()) << "the entry is stale and the profile cannot be written";
    EXPECT_EQ("C:\\stale.dll", testreg::Get(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER").Text());
}

TEST_F(PrepareTest, WithoutTheMenuModuleTheFilesAloneDecide) {
    MachineProfile();
    EXPECT_TRUE(Prepare());
    EXPECT_TRUE(testreg::KeyExists(HKEY_LOCAL_MACHINE, AppsKey()));
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, EntryKey()));
    EXPECT_TRUE(RuntimeFilesFrom("net:"));
}

TEST_F(PrepareTest, AFailedRuntimeSyncStillCopiesTheHostConfig) {
    RegisteredForUser();
    ASSERT_TRUE(testfs::MakeDirs(cad_ / "puntosOndrel7.dll"));
    EXPECT_FALSE(Prepare());
    EXPECT_EQ("host config", InCad("zwcad.exe.config"));
    EXPECT_EQ("net:WMSOndrel7.dll", InCad("WMSOndrel7.dll"));
}

TEST_F(PrepareTest, AFailedHostConfigAloneMakesTheProfileNotReady) {
    RegisteredForUser();
    ASSERT_TRUE(testfs::RemoveTree(dotnet_ / "zwcad.exe.config"));
    ASSERT_TRUE(testfs::MakeDirs(dotnet_ / "zwcad.exe.config"));  // cannot be read
    EXPECT_FALSE(Prepare());
    EXPECT_TRUE(RuntimeFilesFrom("net:"));
}

// The launcher's preparation, as the tool's: the entry only once every
// file is in place, so that no start left half-way has ZWCAD load the
// add-on without its files; an entry already there, even a stale one, is
// left as it is until the files are whole.
TEST_F(PrepareTest, TheEntryComesOnlyOnceEveryFileIsInPlace) {
    MachineProfile();
    WithMenuModule();
    ASSERT_TRUE(testfs::MakeDirs(cad_ / "superficiesOndrel7.dll"));
    EXPECT_FALSE(Prepare());
    EXPECT_FALSE(testreg::KeyExists(HKEY_LOCAL_MACHINE, AppsKey())) << "an entry without its files";
    EXPECT_EQ("net:WMSOndrel7.dll", InCad("WMSOndrel7.dll")) << "the other files still come";

    ASSERT_TRUE(testreg::SetString(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER", "C:\\stale.dll"));
    EXPECT_FALSE(Prepare());
    EXPECT_EQ("C:\\stale.dll", testreg::Get(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER").Text());

    ASSERT_TRUE(testfs::RemoveTree(cad_ / "superficiesOndrel7.dll"));
    EXPECT_TRUE(Prepare());
    EXPECT_EQ(LauncherFolder() + "\\Menu7.dll",
              testreg::Get(HKEY_LOCAL_MACHINE, EntryKey(), "LOADER").Text());
}

TEST_F(PrepareTest, ReadyIsWorkedOutAfreshEachTime) {
    RegisteredForUser();
    ASSERT_TRUE(testfs::MakeDirs(cad_ / "ejesOndrel7.dll"));
    EXPECT_FALSE(Prepare());
    ASSERT_TRUE(testfs::RemoveTree(cad_ / "ejesOndrel7.dll"));
    EXPECT_TRUE(Prepare());
    EXPECT_TRUE(RuntimeFilesFrom("net:"));
}

// ---------------------------------------------------------------------------
// Which runtime folder a release uses.

struct ReleaseCase {
    int32_t version;
    int32_t subVersion;
    bool olderRuntime;  // "..\dotnet1.1" and no host configuration
};

const ReleaseCase kReleases[] = {
    {15, 1, false}, {15, 2, true},   {15, 7, true},  {15, -1, false},   {16, 0, true},
    {16, 1, false}, {16, -1, false}, {14, 2, false}, {2018, -1, false},
};

class PrepareRelease : public PrepareTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(PrepareRelease, ChoosesTheRuntimeFolder) {
    const ReleaseCase& c = GetParam();
    RegisteredForUser();
    record_.version = c.version;
    record_.subVersion = c.subVersion;
    EXPECT_TRUE(Prepare());
    EXPECT_TRUE(RuntimeFilesFrom(c.olderRuntime ? "net11:" : "net:"));
    EXPECT_EQ(c.olderRuntime ? "<missing>" : "host config", InCad("zwcad.exe.config"));

    // A failing runtime file makes either kind of release not ready.
    ASSERT_TRUE(testfs::RemoveTree(cad_ / "ejesOndrel7.dll"));
    ASSERT_TRUE(testfs::MakeDirs(cad_ / "ejesOndrel7.dll"));
    EXPECT_FALSE(Prepare());
}

INSTANTIATE_TEST_SUITE_P(Releases, PrepareRelease, ::testing::ValuesIn(kReleases),
                         [](const ::testing::TestParamInfo<ReleaseCase>& param) {
                             auto number = [](int32_t n) {
                                 return n < 0 ? "minus" + std::to_string(-n) : std::to_string(n);
                             };
                             return "v" + number(param.param.version) + "_" +
                                    number(param.param.subVersion);
                         });

}  // namespace
