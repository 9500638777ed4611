#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <ostream>
#include <cstring>
#include <string>
#include <vector>

#include "common/admin_only.h"
#include "common/scoped.h"
#include "tests/support/case_names.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/registry.h"

// Who may change a file or folder, judged from its descriptor, and checked
// against what the system itself grants through AccessCheck: for a standard
// user's token (Administrators deny-only) and for this process's own.

namespace {

using testcase::operator<<;

// A standard user of some domain: no token of this process is it.
constexpr const char* kOtherUser = "S-1-5-21-1004336348-1177238915-682003330-1001";
constexpr const char* kTrustedInstaller =
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// "%USER%", "%TI%" and "%ME%" in `sddl` stand for the other user,
// TrustedInstaller and this process's user.
std::string Expand(const char* sddl, const std::string& me) {
    return Replace(Replace(Replace(sddl, "%USER%", kOtherUser), "%TI%", kTrustedInstaller), "%ME%",
                   me);
}

struct Descriptor {
    unique_hlocal memory;
    PSECURITY_DESCRIPTOR get() const { return memory.get(); }
};

// A descriptor owned by Administrators whose DACL is present but null:
// Wine reads "D:NO_ACCESS_CONTROL" as an empty DACL, Windows as this.
bool NullDacl(Descriptor& descriptor) {
    SECURITY_DESCRIPTOR absolute;
    BYTE owner[SECURITY_MAX_SID_SIZE];
    BYTE group[SECURITY_MAX_SID_SIZE];
    DWORD ownerSize = sizeof(owner);
    DWORD groupSize = sizeof(group);
    if (!InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) ||
        !CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, owner, &ownerSize) ||
        !CreateWellKnownSid(WinLocalSystemSid, nullptr, group, &groupSize) ||
        !SetSecurityDescriptorOwner(&absolute, owner, FALSE) ||
        !SetSecurityDescriptorGroup(&absolute, group, FALSE) ||
        !SetSecurityDescriptorDacl(&absolute, TRUE, nullptr, FALSE)) {
        return false;
    }
    DWORD size = 0;
    MakeSelfRelativeSD(&absolute, nullptr, &size);
    descriptor.memory.reset(LocalAlloc(LMEM_FIXED, size));
    return descriptor.memory && MakeSelfRelativeSD(&absolute, descriptor.get(), &size);
}

bool FromSddl(const std::string& sddl, Descriptor& descriptor) {
    if (sddl == "O:BAG:SYD:NO_ACCESS_CONTROL") {
        return NullDacl(descriptor);
    }
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &made,
                                                              nullptr)) {
        return false;
    }
    descriptor.memory.reset(made);
    return true;
}

bool ImpersonationCopy(HANDLE token, unique_handle& copy) {
    return DuplicateTokenEx(token, TOKEN_QUERY | TOKEN_IMPERSONATE | TOKEN_DUPLICATE, nullptr,
                            SecurityImpersonation, TokenImpersonation, copy.put()) != FALSE;
}

// This process's token and a standard user's, both ready for AccessCheck,
// and the accounts the rule judges for each.
struct Tokens {
    unique_handle admin;
    unique_handle standard;
    BYTE adminUser[SECURITY_MAX_SID_SIZE] = {};
    BYTE standardUser[SECURITY_MAX_SID_SIZE] = {};
    CheckingAccount adminAccount;
    CheckingAccount standardAccount;
    std::string me;
};

bool MakeTokens(Tokens& tokens) {
    unique_handle own;
    unique_handle restricted;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, own.put()) ||
        !testproc::MakeStandardUserToken(restricted) ||
        !ImpersonationCopy(own.get(), tokens.admin) ||
        !ImpersonationCopy(restricted.get(), tokens.standard) ||
        !ReadCheckingAccount(tokens.admin.get(), tokens.adminUser, tokens.adminAccount) ||
        !ReadCheckingAccount(tokens.standard.get(), tokens.standardUser, tokens.standardAccount)) {
        return false;
    }
    char* text = nullptr;
    if (!ConvertSidToStringSidA(tokens.adminAccount.user, &text)) {
        return false;
    }
    unique_hlocal owned(text);
    tokens.me = text;
    return true;
}

struct RuleMapping {
    GENERIC_MAPPING mapping;
    std::vector<ACCESS_MASK> rights;
};

// Whether `token` is granted any one of `rule`'s rights on `descriptor`,
// asked of AccessCheck one right at a time.
bool Granted(HANDLE token, PSECURITY_DESCRIPTOR descriptor, const RuleMapping& rule) {
    GENERIC_MAPPING mapping = rule.mapping;
    for (ACCESS_MASK right : rule.rights) {
        PRIVILEGE_SET privileges = {};
        DWORD privilegesLength = sizeof(privileges);
        DWORD granted = 0;
        BOOL status = FALSE;
        if (AccessCheck(descriptor, token, right, &mapping, &privileges, &privilegesLength,
                        &granted, &status) &&
            status) {
            return true;
        }
    }
    return false;
}

// Whether `token` is granted any right that changes an object with
// `descriptor`, asked of AccessCheck one right at a time.
bool MayChange(HANDLE token, PSECURITY_DESCRIPTOR descriptor) {
    return Granted(
        token, descriptor,
        {{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS},
         {FILE_WRITE_DATA, FILE_APPEND_DATA, FILE_DELETE_CHILD, DELETE, WRITE_DAC, WRITE_OWNER}});
}

Tokens& TheTokens() {
    static Tokens tokens;
    static const bool made = MakeTokens(tokens);
    EXPECT_TRUE(made) << "tokens for AccessCheck could not be made";
    return tokens;
}

// ---------------------------------------------------------------------------
// The table: a descriptor as Windows leaves it, or as someone who wants in
// would set it, and what the rule and AccessCheck say of it.

enum class StandardUser {
    Agrees,      // AccessCheck lets a standard user change it exactly when the rule refuses
    OwnerOnly,   // refused for its owner, whom neither token here is
    DenyIsMoot,  // refused though a deny entry stops this token: it stops only whom it names
    LinkIsMoot,  // refused for what it points to, which AccessCheck does not see
};

struct RuleCase {
    const char* label;
    const char* sddl;
    DWORD attributes;
    bool passes;
    StandardUser standard;
    bool adminMayChange;
    const char* account;  // text the refusal's account must hold ("" for none)
    const char* what;     // text the refusal's reason must hold
};

constexpr DWORD kFolder = FILE_ATTRIBUTE_DIRECTORY;
constexpr DWORD kFile = FILE_ATTRIBUTE_ARCHIVE;

// A folder an installer made under Program Files: everything inherited.
#define PROGRAM_FILES_DACL                                                               \
    "D:AI(A;ID;FA;;;%TI%)(A;CIIOID;GA;;;%TI%)(A;ID;0x1301bf;;;SY)(A;OICIIOID;GA;;;SY)"   \
    "(A;ID;0x1301bf;;;BA)(A;OICIIOID;GA;;;BA)(A;ID;0x1200a9;;;BU)(A;OICIIOID;GXGR;;;BU)" \
    "(A;OICIIOID;GA;;;CO)(A;ID;0x1200a9;;;AC)(A;OICIIOID;GXGR;;;AC)"
// Read and run for Users, full control for SYSTEM and Administrators.
#define ADMIN_DACL "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"

const RuleCase kRuleCases[] = {
    {"ProgramFilesFolderDefault", "O:BAG:SY" PROGRAM_FILES_DACL, kFolder, true,
     StandardUser::Agrees, true, "", ""},
    {"ProgramFilesFileDefault", "O:BAG:SY" PROGRAM_FILES_DACL, kFile, true, StandardUser::Agrees,
     true, "", ""},
    {"OwnedByTrustedInstaller", "O:%TI%G:SY" PROGRAM_FILES_DACL, kFolder, true,
     StandardUser::Agrees, true, "", ""},
    {"OwnedBySystem", "O:SYG:SY" ADMIN_DACL, kFolder, true, StandardUser::Agrees, true, "", ""},
    // What a folder made in the root of C: inherits.
    {"RootOfDriveFolderDefault",
     "O:BAG:SYD:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1200a9;;;BU)"
     "(A;ID;0x1301bf;;;AU)(A;OICIIOID;SDGXGWGR;;;AU)",
     kFolder, false, StandardUser::Agrees, true, "Authenticated Users", "add files"},
    // A standard user made it in %ProgramData% first.
    {"ProgramDataFolderOfAUser",
     "O:%USER%G:%USER%D:AI(A;ID;FA;;;%USER%)(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)"
     "(A;OICIIOID;GA;;;CO)(A;OICIID;0x1200a9;;;BU)(A;CIID;0x116;;;BU)",
     kFolder, false, StandardUser::Agrees, true, kOtherUser, "owns it"},
    {"UserOwnedAdminOnlyDacl", "O:%USER%G:%USER%" ADMIN_DACL, kFolder, false,
     StandardUser::OwnerOnly, true, kOtherUser, "owns it"},
    {"OwnedByUsers", "O:BUG:SY" ADMIN_DACL, kFolder, false, StandardUser::Agrees, true, "Users",
     "owns it"},
    {"NullDacl", "O:BAG:SYD:NO_ACCESS_CONTROL", kFolder, false, StandardUser::Agrees, true, "",
     "no DACL"},
    {"NoDaclAtAll", "O:BAG:SY", kFolder, false, StandardUser::Agrees, true, "", "no DACL"},
    {"EmptyDaclOnlyTheOwner", "O:BAG:SYD:P", kFolder, true, StandardUser::Agrees, true, "", ""},
    {"EveryoneWrites", "O:BAG:SYD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FW;;;WD)", kFile, false,
     StandardUser::Agrees, true, "Everyone", "write data"},
    {"UsersAddFiles", "O:BAG:SYD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)(A;;0x2;;;BU)", kFolder,
     false, StandardUser::Agrees, true, "Users", "add files"},
    {"UsersAddSubfolders", "O:BAG:SYD:P(A;;FA;;;BA)(A;;0x4;;;BU)", kFolder, false,
     StandardUser::Agrees, true, "Users", "add subfolders"},
    {"UsersAppendData", "O:BAG:SYD:P(A;;FA;;;BA)(A;;0x4;;;BU)", kFile, false, StandardUser::Agrees,
     true, "Users", "append data"},
    {"UsersDeleteChildren", "O:BAG:SYD:P(A;;FA;;;BA)(A;;0x40;;;BU)", kFolder, false,
     StandardUser::Agrees, true, "Users", "delete what it holds"},
    {"UsersDelete", "O:BAG:SYD:P(A;;FA;;;BA)(A;;SD;;;BU)", kFile, false, StandardUser::Agrees, true,
     "Users", "delete it"},
    {"UsersChangePermissions", "O:BAG:SYD:P(A;;FA;;;BA)(A;;WD;;;BU)", kFile, false,
     StandardUser::Agrees, true, "Users", "change its permissions"},
    {"UsersTakeOwnership", "O:BAG:SYD:P(A;;FA;;;BA)(A;;WO;;;BU)", kFile, false,
     StandardUser::Agrees, true, "Users", "take its ownership"},
    {"UsersGenericWrite", "O:BAG:SYD:P(A;;FA;;;BA)(A;;GW;;;BU)", kFile, false, StandardUser::Agrees,
     true, "Users", "write"},
    {"AuthenticatedUsersGenericAll", "O:BAG:SYD:P(A;;FA;;;BA)(A;;GA;;;AU)", kFile, false,
     StandardUser::Agrees, true, "Authenticated Users", "full control"},
    {"UsersFullControl", "O:BAG:SYD:P(A;;FA;;;BA)(A;;FA;;;BU)", kFolder, false,
     StandardUser::Agrees, true, "Users", "full control"},
    // Attributes and extended attributes change neither its data nor who holds it.
    {"UsersWriteAttributesOnly", "O:BAG:SYD:P(A;;FA;;;BA)(A;;0x1201b9;;;BU)", kFile, true,
     StandardUser::Agrees, true, "", ""},
    {"CreatorOwnerInheritOnly", "O:BAG:SYD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;OICIIO;GA;;;CO)", kFolder,
     true, StandardUser::Agrees, true, "", ""},
    {"UsersWriteInheritOnly", "O:BAG:SYD:P(A;;FA;;;BA)(A;OICIIO;GW;;;BU)", kFolder, true,
     StandardUser::Agrees, true, "", ""},
    {"DenyEveryoneBeforeAllowUsers",
     "O:BAG:SYD:P(D;;FA;;;WD)(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1301bf;;;BU)", kFolder, false,
     StandardUser::DenyIsMoot, true, "Users", "add files"},
    {"DenyUsersBeforeAllowAuthenticated", "O:BAG:SYD:P(D;;FW;;;BU)(A;;FA;;;BA)(A;;0x1301bf;;;AU)",
     kFolder, false, StandardUser::Agrees, true, "Authenticated Users", "add files"},
    {"ProgramFilesDefaultButALink", "O:BAG:SY" PROGRAM_FILES_DACL,
     kFolder | FILE_ATTRIBUTE_REPARSE_POINT, false, StandardUser::LinkIsMoot, true, "", "link"},
    {"ProgramFilesFileButALink", "O:BAG:SY" PROGRAM_FILES_DACL,
     kFile | FILE_ATTRIBUTE_REPARSE_POINT, false, StandardUser::LinkIsMoot, true, "", "link"},
};

class AdminOnlyRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(AdminOnlyRuleTest, VerdictAndRefusalText) {
    const RuleCase& c = GetParam();
    Tokens& tokens = TheTokens();
    Descriptor descriptor;
    ASSERT_TRUE(FromSddl(Expand(c.sddl, tokens.me), descriptor)) << Expand(c.sddl, tokens.me);
    ChangeRefusal why;
    EXPECT_EQ(DescriptorLetsOnlyAdministratorsChange(descriptor.get(), c.attributes, why),
              c.passes);
    if (!c.passes) {
        EXPECT_NE(std::string(why.account).find(c.account), std::string::npos) << why.account;
        EXPECT_EQ(c.account[0] == '\0', why.account[0] == '\0') << why.account;
        EXPECT_NE(std::string(why.what).find(c.what), std::string::npos) << why.what;
    }
}

// The verdict is the same for an administrator whose group UAC made deny-only.
TEST_P(AdminOnlyRuleTest, SameVerdictForTheFilteredToken) {
    const RuleCase& c = GetParam();
    Tokens& tokens = TheTokens();
    ASSERT_TRUE(tokens.standardAccount.administrator);
    Descriptor descriptor;
    ASSERT_TRUE(FromSddl(Expand(c.sddl, tokens.me), descriptor));
    ChangeRefusal why;
    EXPECT_EQ(DescriptorLetsOnlyAdministratorsChange(descriptor.get(), c.attributes,
                                                     tokens.standardAccount, why),
              c.passes);
}

TEST_P(AdminOnlyRuleTest, AccessCheckOfAStandardUser) {
    const RuleCase& c = GetParam();
    Tokens& tokens = TheTokens();
    Descriptor descriptor;
    ASSERT_TRUE(FromSddl(Expand(c.sddl, tokens.me), descriptor));
    const bool mayChange = MayChange(tokens.standard.get(), descriptor.get());
    if (c.standard == StandardUser::Agrees) {
        EXPECT_EQ(mayChange, !c.passes);
    } else {
        // Refused for a reason a standard user's token here cannot show.
        EXPECT_FALSE(c.passes);
        EXPECT_FALSE(mayChange);
    }
}

TEST_P(AdminOnlyRuleTest, AccessCheckOfThisProcess) {
    const RuleCase& c = GetParam();
    Tokens& tokens = TheTokens();
    Descriptor descriptor;
    ASSERT_TRUE(FromSddl(Expand(c.sddl, tokens.me), descriptor));
    EXPECT_EQ(MayChange(tokens.admin.get(), descriptor.get()), c.adminMayChange);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, AdminOnlyRuleTest, ::testing::ValuesIn(kRuleCases),
                         testcase::ByLabel());

// ---------------------------------------------------------------------------
// The checking account itself: trusted only while its token holds
// Administrators. A real standard user's token lacks the group altogether,
// which no token here can show, so the account is given as such.

struct AccountCase {
    const char* label;
    const char* sddl;
    bool passesForAdministrator;
    bool passesForStandardUser;
    bool standardTokenMayChange;  // AccessCheck, this user's token with Administrators deny-only
};

const AccountCase kAccountCases[] = {
    // An owner may always rewrite the DACL, and AccessCheck says so.
    {"OwnedByMe", "O:%ME%G:SY" ADMIN_DACL, true, false, true},
    {"MyFullControl", "O:BAG:SYD:P(A;;FA;;;BA)(A;;FA;;;%ME%)", true, false, true},
    {"MyReadOnly", "O:BAG:SYD:P(A;;FA;;;BA)(A;;0x1200a9;;;%ME%)", true, true, false},
};

class CheckingAccountTest : public ::testing::TestWithParam<AccountCase> {};

TEST_P(CheckingAccountTest, TrustedOnlyAsAnAdministrator) {
    const AccountCase& c = GetParam();
    Tokens& tokens = TheTokens();
    Descriptor descriptor;
    ASSERT_TRUE(FromSddl(Expand(c.sddl, tokens.me), descriptor));
    CheckingAccount standard = tokens.adminAccount;
    standard.administrator = false;
    ChangeRefusal why;
    EXPECT_EQ(
        DescriptorLetsOnlyAdministratorsChange(descriptor.get(), kFolder, tokens.adminAccount, why),
        c.passesForAdministrator);
    EXPECT_EQ(DescriptorLetsOnlyAdministratorsChange(descriptor.get(), kFolder, standard, why),
              c.passesForStandardUser);
    EXPECT_EQ(MayChange(tokens.standard.get(), descriptor.get()), c.standardTokenMayChange);
}

INSTANTIATE_TEST_SUITE_P(Accounts, CheckingAccountTest, ::testing::ValuesIn(kAccountCases),
                         testcase::ByLabel());

TEST(CheckingAccountTest, AdministratorsEnabledOrDenyOnlyBothCount) {
    Tokens& tokens = TheTokens();
    EXPECT_TRUE(tokens.adminAccount.administrator);
    EXPECT_TRUE(tokens.standardAccount.administrator);
    EXPECT_TRUE(EqualSid(tokens.adminAccount.user, tokens.standardAccount.user));
}

// ---------------------------------------------------------------------------
// The forms of the rule for a folder files are created in, a drive's root
// and a registry key, each checked against AccessCheck: on the object
// itself and, where inheritable entries count, on a file, folder or key
// created in it with the descriptor the system would give it.

struct FormCase {
    const char* label;
    const char* sddl;
    TrustRule rule;
    bool passes;
    RefusalKind kind;     // of the refusal
    const char* account;  // text the refusal's account must hold
    const char* what;     // text the refusal's reason must hold
    // The descriptor Windows gives a file, folder or key an administrator
    // creates in it, by its inheritance rules ("" where inheritance does
    // not count); Wine's CreatePrivateObjectSecurityEx does not make it.
    const char* created;
};

// What the default root of C: holds: Authenticated Users may add subfolders
// and own what they make.
#define ROOT_OF_C_DACL                                                          \
    "D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;CI;LC;;;AU)" \
    "(A;OICIIO;SDGXGWGR;;;AU)"

const FormCase kFormCases[] = {
    // A folder files are created in.
    {"ReceivingProgramFilesDefault", "O:BAG:SY" PROGRAM_FILES_DACL, TrustRule::ReceivingFolder,
     true, RefusalKind::None, "", "",
     "O:BAG:SYD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)(A;ID;0x1200a9;;;AC)"},
    {"ReceivingUsersWriteOnFiles", "O:BAG:SYD:P(A;;FA;;;BA)(A;;FA;;;SY)(A;OICIIO;GW;;;BU)",
     TrustRule::ReceivingFolder, false, RefusalKind::InheritedGrant, "Users", "created in it",
     "O:BAG:SYD:AI(A;ID;0x120116;;;BU)"},
    {"ReceivingUsersModifyOnFilesOnly", "O:BAG:SYD:P(A;;FA;;;BA)(A;OIIO;0x1301bf;;;BU)",
     TrustRule::ReceivingFolder, false, RefusalKind::InheritedGrant, "Users", "write data",
     "O:BAG:SYD:AI(A;ID;0x1301bf;;;BU)"},
    {"ReceivingCreatorOwnerFullControl", "O:BAG:SYD:P(A;;FA;;;BA)(A;;FA;;;SY)(A;OICIIO;GA;;;CO)",
     TrustRule::ReceivingFolder, true, RefusalKind::None, "", "", "O:BAG:SYD:AI(A;ID;FA;;;BA)"},
    {"ReceivingContainerOnlyUsersWrite", "O:BAG:SYD:P(A;;FA;;;BA)(A;CIIO;GA;;;BU)",
     TrustRule::ReceivingFolder, false, RefusalKind::InheritedGrant, "Users", "full control",
     "O:BAG:SYD:AI(A;ID;FA;;;BU)"},
    {"ReceivingUsersReadOnFiles", "O:BAG:SYD:P(A;;FA;;;BA)(A;OICIIO;GXGR;;;BU)",
     TrustRule::ReceivingFolder, true, RefusalKind::None, "", "",
     "O:BAG:SYD:AI(A;ID;0x1200a9;;;BU)"},
    {"ObjectRuleLeavesInheritanceAlone", "O:BAG:SYD:P(A;;FA;;;BA)(A;OICIIO;GW;;;BU)",
     TrustRule::Object, true, RefusalKind::None, "", "", ""},
    // Roots.
    {"RootOfCDefault", "O:SYG:SY" ROOT_OF_C_DACL, TrustRule::Root, true, RefusalKind::None, "", "",
     ""},
    {"RootGrantingDeleteChild", "O:SYG:SYD:P(A;OICI;FA;;;BA)(A;;0x40;;;AU)", TrustRule::Root, false,
     RefusalKind::GrantingEntry, "Authenticated Users", "delete what it holds", ""},
    {"RootUsersChangePermissions", "O:SYG:SYD:P(A;OICI;FA;;;BA)(A;;WD;;;BU)", TrustRule::Root,
     false, RefusalKind::GrantingEntry, "Users", "change its permissions", ""},
    {"RootEveryoneModify", "O:SYG:SYD:P(A;OICI;FA;;;BA)(A;;0x1301bf;;;WD)", TrustRule::Root, false,
     RefusalKind::GrantingEntry, "Everyone", "delete", ""},
    {"RootOwnedByUsers", "O:BUG:SY" ROOT_OF_C_DACL, TrustRule::Root, false, RefusalKind::Owner,
     "Users", "owns it", ""},
    // Registry keys.
    {"KeyAsWineMakesIt", "O:BAG:BAD:(A;CIIO;GR;;;BU)(A;;KA;;;BA)", TrustRule::Key, true,
     RefusalKind::None, "", "", "O:BAG:SYD:AI(A;ID;KR;;;BU)"},
    {"KeyOfHklmSoftware",
     "O:BAG:SYD:P(A;OICI;KA;;;BA)(A;OICI;KA;;;SY)(A;OICI;KR;;;BU)(A;OICIIO;KA;;;CO)",
     TrustRule::Key, true, RefusalKind::None, "", "",
     "O:BAG:SYD:AI(A;ID;KA;;;BA)(A;ID;KA;;;SY)(A;ID;KR;;;BU)(A;ID;KA;;;BA)"},
    {"KeyUsersFullControl", "O:BAG:SYD:P(A;OICI;KA;;;BA)(A;OICI;KA;;;BU)", TrustRule::Key, false,
     RefusalKind::GrantingEntry, "Users", "full control",
     "O:BAG:SYD:AI(A;ID;KA;;;BA)(A;ID;KA;;;BU)"},
    {"KeyUsersSetValue", "O:BAG:SYD:P(A;;KA;;;BA)(A;;0x20003;;;BU)", TrustRule::Key, false,
     RefusalKind::GrantingEntry, "Users", "set values", ""},
    {"KeyUsersCreateLink", "O:BAG:SYD:P(A;;KA;;;BA)(A;;0x20020;;;BU)", TrustRule::Key, false,
     RefusalKind::GrantingEntry, "Users", "create links", ""},
    {"KeyUsersOnSubkeysOnly", "O:BAG:SYD:P(A;;KA;;;BA)(A;CIIO;KA;;;BU)", TrustRule::Key, false,
     RefusalKind::InheritedGrant, "Users", "every key created in it", "O:BAG:SYD:AI(A;ID;KA;;;BU)"},
    {"KeyOwnedByAUser", "O:%USER%G:SYD:P(A;;KA;;;BA)", TrustRule::Key, false, RefusalKind::Owner,
     kOtherUser, "owns it", ""},
    {"KeyWithoutDacl", "O:BAG:SY", TrustRule::Key, false, RefusalKind::NoDacl, "", "no DACL", ""},
};

RuleMapping MappingOf(TrustRule rule) {
    if (rule == TrustRule::Key) {
        return {
            {KEY_READ, KEY_WRITE, KEY_EXECUTE, KEY_ALL_ACCESS},
            {KEY_SET_VALUE, KEY_CREATE_SUB_KEY, KEY_CREATE_LINK, DELETE, WRITE_DAC, WRITE_OWNER}};
    }
    RuleMapping files = {
        {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS},
        {FILE_DELETE_CHILD, DELETE, WRITE_DAC, WRITE_OWNER}};
    if (rule != TrustRule::Root) {
        files.rights.push_back(FILE_WRITE_DATA);
        files.rights.push_back(FILE_APPEND_DATA);
    }
    return files;
}

class RuleFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(RuleFormTest, VerdictAndKind) {
    const FormCase& c = GetParam();
    Tokens& tokens = TheTokens();
    Descriptor descriptor;
    ASSERT_TRUE(FromSddl(Expand(c.sddl, tokens.me), descriptor)) << c.sddl;
    ChangeRefusal why;
    const DWORD attributes = c.rule == TrustRule::Key ? 0 : kFolder;
    EXPECT_EQ(DescriptorPassesRule(descriptor.get(), attributes, c.rule, tokens.adminAccount, why),
              c.passes);
    EXPECT_EQ(
        DescriptorPassesRule(descriptor.get(), attributes, c.rule, tokens.standardAccount, why),
        c.passes);
    if (!c.passes) {
        EXPECT_EQ(c.kind, why.kind);
        EXPECT_NE(std::string(why.account).find(c.account), std::string::npos) << why.account;
        EXPECT_NE(std::string(why.what).find(c.what), std::string::npos) << why.what;
        EXPECT_EQ(c.rule == TrustRule::Key    ? RefusedObject::Key
                  : c.rule == TrustRule::Root ? RefusedObject::Root
                                              : RefusedObject::Folder,
                  why.object);
    }
}

// A standard user may change the object, or what an administrator creates
// in it where inheritance counts, exactly when the rule refuses; an owner
// neither token is, and a missing DACL, which Wine's AccessCheck reads as
// empty, are the rule's alone.
TEST_P(RuleFormTest, AccessCheckOfAStandardUser) {
    const FormCase& c = GetParam();
    if (c.kind == RefusalKind::Owner || c.kind == RefusalKind::NoDacl) {
        GTEST_SKIP() << "refused for what no token here holds";
    }
    Tokens& tokens = TheTokens();
    Descriptor descriptor;
    ASSERT_TRUE(FromSddl(Expand(c.sddl, tokens.me), descriptor));
    const RuleMapping rule = MappingOf(c.rule);
    bool mayChange = Granted(tokens.standard.get(), descriptor.get(), rule);
    if (c.created[0] != '\0') {
        Descriptor created;
        ASSERT_TRUE(FromSddl(c.created, created)) << c.created;
        const RuleMapping onCreated =
            MappingOf(c.rule == TrustRule::Key ? TrustRule::Key : TrustRule::Object);
        mayChange = Granted(tokens.standard.get(), created.get(), onCreated) || mayChange;
    }
    EXPECT_EQ(mayChange, !c.passes);
}

INSTANTIATE_TEST_SUITE_P(Forms, RuleFormTest, ::testing::ValuesIn(kFormCases), testcase::ByLabel());

// A SID that only begins like SYSTEM or Administrators is some other
// account: its sub-authorities are counted, not only compared.
TEST(AdminOnlyRuleEdges, ASidThatOnlyBeginsLikeATrustedOneIsNotTrusted) {
    const char* const cases[] = {
        "O:S-1-5-18-1G:SYD:P(A;;FA;;;BA)",
        "O:S-1-5-32-544-1G:SYD:P(A;;FA;;;BA)",
        "O:BAG:SYD:P(A;;FA;;;BA)(A;;FA;;;S-1-5-18-1)",
        "O:BAG:SYD:P(A;;FA;;;BA)(A;;FA;;;S-1-5-32-544-7)",
    };
    for (const char* sddl : cases) {
        Descriptor descriptor;
        ASSERT_TRUE(FromSddl(sddl, descriptor)) << sddl;
        ChangeRefusal why;
        EXPECT_FALSE(DescriptorLetsOnlyAdministratorsChange(descriptor.get(), kFolder, why))
            << sddl;
    }
}

// Where a path's root ends: a drive's, or a share's own (never the server's).
struct RootCase {
    const char* label;
    const wchar_t* path;
    const wchar_t* root;  // "" for none
};

const RootCase kRootCases[] = {
    {"Drive", L"C:\\Program Files\\ZWCAD", L"C:\\"},
    {"DriveItself", L"Y:\\", L"Y:\\"},
    {"Share", L"\\\\server\\share\\zw\\bin", L"\\\\server\\share\\"},
    {"ShareItself", L"\\\\server\\share", L"\\\\server\\share\\"},
    {"LongDrive", L"\\\\?\\C:\\zw", L"\\\\?\\C:\\"},
    {"LongShare", L"\\\\?\\UNC\\server\\share\\zw", L"\\\\?\\UNC\\server\\share\\"},
    {"ServerAlone", L"\\\\server", L""},
    {"ServerAndBackslash", L"\\\\server\\", L""},
    {"Relative", L"zw\\bin", L""},
};

class PathRootTest : public ::testing::TestWithParam<RootCase> {};

TEST_P(PathRootTest, IsTheDrivesOrTheSharesOwn) {
    wchar_t root[MAX_PATH];
    const size_t length = PathRoot(GetParam().path, root);
    EXPECT_EQ(std::wstring(GetParam().root), length == 0 ? std::wstring() : std::wstring(root));
}

INSTANTIATE_TEST_SUITE_P(Roots, PathRootTest, ::testing::ValuesIn(kRootCases), testcase::ByLabel());

// Entries of a kind the rule cannot weigh refuse rather than pass.
TEST(AdminOnlyRuleEdges, UnknownEntryKindRefuses) {
    alignas(DWORD) BYTE acl[128];
    BYTE users[SECURITY_MAX_SID_SIZE];
    DWORD usersSize = sizeof(users);
    ASSERT_TRUE(InitializeAcl(reinterpret_cast<PACL>(acl), sizeof(acl), ACL_REVISION));
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &usersSize));
    ASSERT_TRUE(
        AddAccessAllowedAce(reinterpret_cast<PACL>(acl), ACL_REVISION, FILE_GENERIC_READ, users));
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(reinterpret_cast<PACL>(acl), 0, &entry));
    static_cast<ACE_HEADER*>(entry)->AceType = ACCESS_ALLOWED_OBJECT_ACE_TYPE;
    Descriptor owned;
    ASSERT_TRUE(FromSddl("O:BAG:SY", owned));
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(owned.get(), &owner, &defaulted));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, owner, FALSE));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(acl), FALSE));
    ChangeRefusal why;
    EXPECT_FALSE(DescriptorLetsOnlyAdministratorsChange(&descriptor, kFolder, why));
    EXPECT_NE(std::string(why.what).find("cannot judge"), std::string::npos) << why.what;
}

TEST(AdminOnlyRuleEdges, NoDescriptorRefuses) {
    ChangeRefusal why;
    EXPECT_FALSE(DescriptorLetsOnlyAdministratorsChange(nullptr, kFolder, why));
}

// ---------------------------------------------------------------------------
// Real paths: under Wine a file's DACL comes from its Unix mode bits, and
// the current user, an administrator, owns every file.

TEST(AdminOnlyPaths, TheTestsOwnTemporaryFolderPasses) {
    testfs::TempDir dir;
    const std::string file = dir.path() + "\\Menu7.dll";
    ASSERT_TRUE(testfs::WriteFile(file, "x"));
    ChangeRefusal why;
    EXPECT_TRUE(OnlyAdministratorsMayChange(file.c_str(), why)) << why.what;
    EXPECT_TRUE(ObjectLetsOnlyAdministratorsChange(file.c_str(), why)) << why.what;
}

TEST(AdminOnlyPaths, AMissingNameIsJudgedByTheFolderAbove) {
    testfs::TempDir dir;
    const std::string missing = dir.path() + "\\absent\\deeper.dll";
    ChangeRefusal why;
    EXPECT_TRUE(OnlyAdministratorsMayChange(missing.c_str(), why)) << why.what;
}

TEST(AdminOnlyPaths, AFileWithASecondNameFailsWhereOneNameIsAsked) {
    testfs::TempDir dir;
    const std::string file = dir.path() + "\\ejesOndrel7.dll";
    const std::string other = dir.path() + "\\secret.bin";
    ASSERT_TRUE(testfs::WriteFile(other, "x"));
    ASSERT_TRUE(CreateHardLinkA(file.c_str(), other.c_str(), nullptr));
    const std::wstring wide(file.begin(), file.end());
    ChangeRefusal why;
    EXPECT_TRUE(ObjectLetsOnlyAdministratorsChange(wide.c_str(), why)) << why.what;
    EXPECT_FALSE(ObjectWithOneNameLetsOnlyAdministratorsChange(wide.c_str(), why));
    EXPECT_EQ(wide, std::wstring(why.path));
    EXPECT_NE(std::string::npos, std::string(why.what).find("hard link")) << why.what;
    const std::wstring folder(dir.path().begin(), dir.path().end());
    EXPECT_TRUE(ObjectWithOneNameLetsOnlyAdministratorsChange(folder.c_str(), why)) << why.what;
}

TEST(AdminOnlyPaths, AFolderOthersMayWriteFailsWithEverythingBelowIt) {
    testfs::TempDir dir;
    const std::string below = dir.path() + "\\bin\\Menu7.dll";
    ASSERT_TRUE(testfs::WriteFile(below, "x"));
    testfs::OthersMayWrite writable(dir.path());
    if (!writable.ok()) {
        GTEST_SKIP() << "lets others write a folder through its Unix mode bits, under Wine";
    }
    ChangeRefusal why;
    EXPECT_FALSE(OnlyAdministratorsMayChange(below.c_str(), why));
    EXPECT_EQ(std::wstring(dir.path().begin(), dir.path().end()), std::wstring(why.path));
    EXPECT_STREQ("Everyone", why.account);
    EXPECT_TRUE(ObjectLetsOnlyAdministratorsChange(below.c_str(), why)) << why.what;
    ASSERT_TRUE(writable.TakeBack());
    EXPECT_TRUE(OnlyAdministratorsMayChange(below.c_str(), why)) << why.what;
}

// A walk that one folder refuses marks none of the folders below it as
// passed: a later walk through them, in the same run of checks, still
// reaches the folder that refuses. (A checkout in a folder everyone may
// write showed it: the second preparation of a run took the suite.)
TEST(AdminOnlyPaths, ARefusedWalkMarksNoFolderBelowTheRefusalAsPassed) {
    testfs::TempDir dir;
    const std::string folder = dir.path() + "\\bin";
    const std::string below = folder + "\\Menu7.dll";
    ASSERT_TRUE(testfs::WriteFile(below, "x"));
    testfs::OthersMayWrite writable(dir.path());
    if (!writable.ok()) {
        GTEST_SKIP() << "lets others write a folder through its Unix mode bits, under Wine";
    }
    TrustVerdicts verdicts;
    for (const char* walk : {"first", "second"}) {
        SCOPED_TRACE(walk);
        ChangeRefusal why;
        EXPECT_FALSE(OnlyAdministratorsMayChange(below.c_str(), verdicts, why));
        EXPECT_EQ(std::wstring(dir.path().begin(), dir.path().end()), std::wstring(why.path));
    }
    EXPECT_FALSE(verdicts.Holds(std::wstring(folder.begin(), folder.end()).c_str()));

    // A memory that saw the walk pass whole keeps its folders.
    ASSERT_TRUE(writable.TakeBack());
    TrustVerdicts fresh;
    ChangeRefusal why;
    EXPECT_TRUE(OnlyAdministratorsMayChange(below.c_str(), fresh, why)) << why.what;
    EXPECT_TRUE(fresh.Holds(std::wstring(folder.begin(), folder.end()).c_str()));
    EXPECT_TRUE(fresh.Holds(std::wstring(dir.path().begin(), dir.path().end()).c_str()));
}

TEST(AdminOnlyPaths, AnEmptyPathRefuses) {
    ChangeRefusal why;
    EXPECT_FALSE(OnlyAdministratorsMayChange(L"", why));
}

TEST(AdminOnlyPaths, ByHandle) {
    testfs::TempDir dir;
    unique_hfile folder(
        CreateFileA(dir.path().c_str(), READ_CONTROL,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(folder);
    ChangeRefusal why;
    EXPECT_TRUE(HandleLetsOnlyAdministratorsChange(folder.get(), why)) << why.what;
}

// A name the system will not read for another reason than its absence
// (Wine: 123 for "a?b") may be anything: refused, never passed over.
TEST(AdminOnlyPaths, ANameThatCannotBeReadIsRefused) {
    testfs::TempDir dir;
    const std::string odd = dir.path() + "\\a?b";
    ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(odd.c_str()));
    ASSERT_NE(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    ChangeRefusal why;
    EXPECT_FALSE(OnlyAdministratorsMayChange(odd.c_str(), why));
    EXPECT_EQ(RefusalKind::Unreadable, why.kind);
    EXPECT_FALSE(ObjectLetsOnlyAdministratorsChange(odd.c_str(), why));
}

// A walk that fails remembers no folder below the one that failed as
// passing, and the refusal stands for every path at or below it, even once
// the folder is mended; a memory of its own starts afresh.
TEST(AdminOnlyPaths, ARefusalStandsInItsMemory) {
    testfs::TempDir dir;
    const std::string open = dir.path() + "\\open";
    const std::string zw = open + "\\zw";
    ASSERT_TRUE(testfs::MakeDirs(zw + "\\deeper"));
    testfs::OthersMayWrite writable(open);
    if (!writable.ok()) {
        GTEST_SKIP() << "lets others write a folder through its Unix mode bits, under Wine";
    }
    TrustVerdicts verdicts;
    ChangeRefusal why;
    EXPECT_FALSE(OnlyAdministratorsMayChange(zw.c_str(), verdicts, why));
    EXPECT_EQ(RefusalKind::GrantingEntry, why.kind);
    const std::wstring wideZw(zw.begin(), zw.end());
    EXPECT_FALSE(verdicts.Holds(wideZw.c_str())) << "a folder below a refused one passed";
    ASSERT_TRUE(writable.TakeBack());
    for (const std::string& path : {zw, zw + "\\deeper", open}) {
        ChangeRefusal again;
        EXPECT_FALSE(OnlyAdministratorsMayChange(path.c_str(), verdicts, again)) << path;
        EXPECT_EQ(std::wstring(open.begin(), open.end()), std::wstring(again.path)) << path;
    }
    TrustVerdicts fresh;
    EXPECT_TRUE(OnlyAdministratorsMayChange((zw + "\\deeper").c_str(), fresh, why)) << why.what;
    EXPECT_TRUE(fresh.Holds(wideZw.c_str()));
    // The walk from a sibling stops at what passed: its own folder is read.
    EXPECT_TRUE(OnlyAdministratorsMayChange(zw.c_str(), fresh, why)) << why.what;
}

// A DACL of `entries` entries that let accounts of no one's only read,
// more than the room for an ordinary descriptor the check reads into first.
std::string ManyReadingEntries(int entries) {
    std::string dacl = "D:P(A;OICI;KA;;;BA)(A;OICI;KA;;;SY)";
    for (int i = 0; i < entries; ++i) {
        dacl += "(A;;KR;;;S-1-5-21-1000-2000-3000-" + std::to_string(1000 + i) + ")";
    }
    return dacl;
}

// Keys through their handles: one Users may change, a registry link, keys
// whose permissions fill more than the usual room (read whole, the entry
// at their end judged too), and a handle that may not read them.
TEST(AdminOnlyKeys, AKeyUsersMayChangeAndALinkAreRefused) {
    const char* const base = "SOFTWARE\\OndrelAdminOnlyKeyTest";
    testreg::ScopedTree tree(HKEY_LOCAL_MACHINE, base);
    const std::string open = std::string(base) + "\\Open";
    const std::string plain = std::string(base) + "\\Plain";
    const std::string link = std::string(base) + "\\Link";
    const std::string large = std::string(base) + "\\Large";
    const std::string largeOpen = std::string(base) + "\\LargeOpen";
    ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, open));
    ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, plain));
    ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, large));
    ASSERT_TRUE(testreg::CreateKey(HKEY_LOCAL_MACHINE, largeOpen));
    ASSERT_TRUE(
        testreg::SetKeySddl(HKEY_LOCAL_MACHINE, open, "D:P(A;OICI;KA;;;BA)(A;OICI;KA;;;BU)"));
    // 200 entries of 36 bytes: about 7 KB.
    const std::string many = ManyReadingEntries(200);
    ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, large, many));
    ASSERT_TRUE(testreg::SetKeySddl(HKEY_LOCAL_MACHINE, largeOpen, many + "(A;;KA;;;BU)"));
    testreg::ScopedKeyLink linked(HKEY_LOCAL_MACHINE, link, plain);
    ASSERT_TRUE(linked.ok());
    struct Case {
        const std::string& path;
        const wchar_t* name;
        REGSAM access;
        bool passes;
        RefusalKind kind;
    } const cases[] = {
        {plain, L"HKLM\\Test\\Plain", KEY_READ, true, RefusalKind::None},
        {open, L"HKLM\\Test\\Open", KEY_READ, false, RefusalKind::GrantingEntry},
        {link, L"HKLM\\Test\\Link", KEY_READ, false, RefusalKind::Link},
        {large, L"HKLM\\Test\\Large", KEY_READ, true, RefusalKind::None},
        {largeOpen, L"HKLM\\Test\\LargeOpen", KEY_READ, false, RefusalKind::GrantingEntry},
        {plain, L"HKLM\\Test\\Plain, read blind", KEY_QUERY_VALUE, false, RefusalKind::Unreadable},
    };
    for (const Case& c : cases) {
        unique_hkey key;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, c.path.c_str(),
                                               REG_OPTION_OPEN_LINK, c.access, key.put()))
            << c.path;
        ChangeRefusal why;
        EXPECT_EQ(c.passes, KeyLetsOnlyAdministratorsChange(key.get(), c.name, why)) << c.path;
        EXPECT_EQ(c.kind, why.kind) << c.path;
        if (!c.passes) {
            EXPECT_EQ(RefusedObject::Key, why.object);
            EXPECT_EQ(std::wstring(c.name), std::wstring(why.path));
            // Asked again, through the same name, it stays refused.
            ChangeRefusal again;
            EXPECT_FALSE(KeyLetsOnlyAdministratorsChange(key.get(), c.name, again));
        }
    }
}

}  // namespace
