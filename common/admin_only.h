#pragma once
// "Only administrators may change it": the test every file and folder must
// pass before a program running with privileges takes anything from it.
// Trusted are SYSTEM, Administrators, TrustedInstaller and the checking
// account itself when its token holds Administrators (enabled or deny-only,
// as UAC filters it). An object passes when a trusted account owns it, it
// has a DACL, it is no reparse point and no allow entry that applies to it
// gives an untrusted account a right that changes it; deny entries never
// make it pass.

#include <windows.h>

#include <cstddef>

// What about an object fails the rule: what the messages and the advice to
// mend it are built from.
enum class RefusalKind : unsigned char {
    None,
    Owner,          // an account that is not trusted owns it
    GrantingEntry,  // an allow entry gives such an account a right that changes it
    // an inheritable allow entry gives such an account a right that changes
    // what is created in it
    InheritedGrant,
    NoDacl,         // no DACL: everyone may change it
    Link,           // a link, or a registry link
    SecondName,     // a file with more than one name
    UnjudgedEntry,  // an entry of a kind the rule cannot judge
    Unreadable,     // its security or attributes cannot be read, or its path
    RootLocation,   // the root of a drive or share where a folder of its own belongs
};

// What the refused object is.
enum class RefusedObject : unsigned char { File, Folder, Root, Key };

// Why a path fails the rule, for a message that says how to mend it.
struct ChangeRefusal {
    // The object that fails: the path itself or a folder above it; for a
    // registry key "HKLM\<path>".
    wchar_t path[MAX_PATH] = {};
    RefusalKind kind = RefusalKind::None;
    RefusedObject object = RefusedObject::File;
    // Who may change it: DOMAIN\name, or the SID's text; "" for no DACL or a link.
    char account[256] = {};
    // What that account may do, or why the object fails.
    char what[256] = {};
};

// The account a check is made for: its user and whether its token holds
// Administrators.
struct CheckingAccount {
    PSID user = nullptr;
    bool administrator = false;
};

// Deny-only Administrators count too: that is how UAC leaves them in an
// administrator's token that is not elevated.
[[nodiscard]] bool ReadCheckingAccount(HANDLE token, BYTE (&user)[SECURITY_MAX_SID_SIZE],
                                       CheckingAccount& account);

// The token's user, copied out of storage aligned for TOKEN_USER.
[[nodiscard]] bool ReadTokenUser(HANDLE token, BYTE (&user)[SECURITY_MAX_SID_SIZE]);

// The rights that change a file or folder: its data, its entries, its
// permissions, its owner, or the object itself.
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD |
                                      DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL;
// The rights on a drive's or share's root that let someone take a folder
// in it away or replace it: adding a subfolder of one's own is not one.
constexpr ACCESS_MASK kRootChangeRights =
    FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
// The rights that change a registry key: its values, its subkeys and links,
// its permissions, its owner, or the key itself.
constexpr ACCESS_MASK kKeyChangeRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK |
                                         DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                         GENERIC_ALL;

// Which form of the rule an object is judged by.
enum class TrustRule : unsigned char {
    Object,  // a file or folder: the rights on it (kChangeRights)
    // a folder files are created in: also no inheritable allow entry gives
    // an untrusted account a change right (CREATOR OWNER's go to the creator)
    ReceivingFolder,
    Root,  // a drive's or share's root (kRootChangeRights)
    Key,   // a registry key, inheritable entries included (kKeyChangeRights)
};

// The rule in the form asked, for the account given.
[[nodiscard]] bool DescriptorPassesRule(PSECURITY_DESCRIPTOR descriptor, DWORD attributes,
                                        TrustRule rule, const CheckingAccount& account,
                                        ChangeRefusal& why);

// The rule on one object's owner, DACL and attributes, however they were read.
[[nodiscard]] bool DescriptorLetsOnlyAdministratorsChange(PSECURITY_DESCRIPTOR descriptor,
                                                          DWORD attributes, ChangeRefusal& why);
// The same for an account given, not this process's: what the tests drive.
[[nodiscard]] bool DescriptorLetsOnlyAdministratorsChange(PSECURITY_DESCRIPTOR descriptor,
                                                          DWORD attributes,
                                                          const CheckingAccount& account,
                                                          ChangeRefusal& why);
// One open object (opened with READ_CONTROL,
// FILE_FLAG_OPEN_REPARSE_POINT|FILE_FLAG_BACKUP_SEMANTICS; add
// FILE_READ_ATTRIBUTES where the system grants it no other way), by its handle.
// The path named is the one the system gives for the handle.
[[nodiscard]] bool HandleLetsOnlyAdministratorsChange(HANDLE object, ChangeRefusal& why);
// The path and every folder above it, and the root of its drive or share
// by TrustRule::Root. A name that does not exist is passed over: what could
// create it is the folder above, which is checked. A name whose attributes
// cannot be read for another reason fails.
[[nodiscard]] bool OnlyAdministratorsMayChange(const wchar_t* path, ChangeRefusal& why);
// ANSI path as the suite's buffers hold it.
[[nodiscard]] bool OnlyAdministratorsMayChange(const char* path, ChangeRefusal& why);

// What this process found: folders that passed with every folder above
// them and their root, so that a walk up from another path stops at them
// rather than reads them again; and every path or key refused, which stays
// refused for the rest of the process with everything below it, however
// it is asked for. Once the memory is full, every later check refuses.
class TrustVerdicts {
public:
    [[nodiscard]] bool Holds(const wchar_t* folder) const;
    void Add(const wchar_t* folder);
    // `name` or a path above it was refused: that refusal in `why`.
    [[nodiscard]] bool Recall(const wchar_t* name, ChangeRefusal& why) const;
    void Remember(const ChangeRefusal& why);

private:
    static constexpr size_t kCapacity = 32;
    wchar_t folders_[kCapacity][MAX_PATH] = {};
    size_t count_ = 0;
    ChangeRefusal refused_[kCapacity] = {};
    size_t refusedCount_ = 0;
    bool full_ = false;
};
// The one memory of a process's checks.
TrustVerdicts& ProcessVerdicts();

[[nodiscard]] bool OnlyAdministratorsMayChange(const wchar_t* path, TrustVerdicts& verdicts,
                                               ChangeRefusal& why);
[[nodiscard]] bool OnlyAdministratorsMayChange(const char* path, TrustVerdicts& verdicts,
                                               ChangeRefusal& why);
// A folder that files are created in, with every folder above it and its
// root, through the process's memory: the folder itself by
// TrustRule::ReceivingFolder. A folder that is a root fails.
[[nodiscard]] bool ReceivingFolderLetsOnlyAdministratorsChange(const char* path,
                                                               ChangeRefusal& why);

// Characters of `full`'s root ("C:\", "\\server\share\", either behind
// "\\?\"), 0 for none; `root` receives it, ending in a backslash.
[[nodiscard]] size_t PathRoot(const wchar_t* full, wchar_t (&root)[MAX_PATH]);

// One registry key by the handle that is then used (opened with
// READ_CONTROL, KEY_QUERY_VALUE and REG_OPTION_OPEN_LINK), named `name` ("HKLM\...") in a
// refusal: TrustRule::Key, and a key that is a registry link fails. A key
// refused before in this process fails again.
[[nodiscard]] bool KeyLetsOnlyAdministratorsChange(HKEY key, const wchar_t* name,
                                                   ChangeRefusal& why);

// The one object named, by its handle and by its path's attributes, without
// the folders above it: for the files of a folder already checked whole.
[[nodiscard]] bool ObjectLetsOnlyAdministratorsChange(const wchar_t* path, ChangeRefusal& why);
[[nodiscard]] bool ObjectLetsOnlyAdministratorsChange(const char* path, ChangeRefusal& why);
// The same, and a file with more than one name (a hard link) fails too.
[[nodiscard]] bool ObjectWithOneNameLetsOnlyAdministratorsChange(const wchar_t* path,
                                                                 ChangeRefusal& why);

// The object's attributes and how many names it has (more than one: a hard
// link). The light queries first: the one that reads everything also asks
// the volume for its serial number, a file system round trip, and is the
// fallback.
[[nodiscard]] bool ReadObjectFacts(HANDLE object, DWORD& attributes, DWORD& names);

// Whether `sid` is an account this process's checks trust: SYSTEM,
// Administrators, TrustedInstaller, or this process's own account when its
// token holds Administrators. For objects other than files and folders
// whose owner decides whether a privileged run may rely on them.
[[nodiscard]] bool AccountIsTrusted(PSID sid);
