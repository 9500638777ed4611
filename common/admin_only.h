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

// Why a path fails the rule, for a message that says how to mend it.
struct ChangeRefusal {
    // The object that fails: the path itself or a folder above it.
    wchar_t path[MAX_PATH] = {};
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

// The rights that change a file or folder: its data, its entries, its
// permissions, its owner, or the object itself.
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD |
                                      DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL;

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
// The path and every folder above it up to, not including, the root of its
// drive or share. A name that does not exist is passed over: what could
// create it is the folder above, which is checked.
[[nodiscard]] bool OnlyAdministratorsMayChange(const wchar_t* path, ChangeRefusal& why);
// ANSI path as the suite's buffers hold it.
[[nodiscard]] bool OnlyAdministratorsMayChange(const char* path, ChangeRefusal& why);

// Folders found to pass, so that a walk up from another path stops at them
// rather than reads them again: for one program's run of checks over
// paths that share their folders above.
class PassedFolders {
public:
    [[nodiscard]] bool Holds(const wchar_t* folder) const;
    void Add(const wchar_t* folder);

private:
    static constexpr size_t kCapacity = 32;
    wchar_t folders_[kCapacity][MAX_PATH] = {};
    size_t count_ = 0;
};
[[nodiscard]] bool OnlyAdministratorsMayChange(const wchar_t* path, PassedFolders& passed,
                                               ChangeRefusal& why);
[[nodiscard]] bool OnlyAdministratorsMayChange(const char* path, PassedFolders& passed,
                                               ChangeRefusal& why);
// The one object named, by its handle and by its path's attributes, without
// the folders above it: for the files of a folder already checked whole.
[[nodiscard]] bool ObjectLetsOnlyAdministratorsChange(const wchar_t* path, ChangeRefusal& why);
[[nodiscard]] bool ObjectLetsOnlyAdministratorsChange(const char* path, ChangeRefusal& why);
// The same, and a file with more than one name (a hard link) fails too.
[[nodiscard]] bool ObjectWithOneNameLetsOnlyAdministratorsChange(const wchar_t* path,
                                                                 ChangeRefusal& why);

// Whether `sid` is an account this process's checks trust: SYSTEM,
// Administrators, TrustedInstaller, or this process's own account when its
// token holds Administrators. For objects other than files and folders
// whose owner decides whether a privileged run may rely on them.
[[nodiscard]] bool AccountIsTrusted(PSID sid);
