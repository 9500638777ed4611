/*
 * Judges whether a file, folder, root or registry key can be changed by an account outside the
 * accepted ones: the system, Administrators, TrustedInstaller and, for an administrator, the user
 * doing the check. A path check walks from the named object up to its root, reads each owner and
 * DACL through a handle, and hands them to DescriptorPassesRule, where the TrustRule picks the
 * rights that count. What cannot be read or judged is refused, with the reason in the caller's
 * ChangeRefusal. TrustVerdicts carries results between checks; a folder enters it only after
 * everything above has passed, because later walks stop there.
 */
#include "common/admin_only.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstring>
#include <cwchar>

#include "common/process_token.h"
#include "common/scoped.h"
#include "common/text.h"

namespace {

// Sub-authorities under the NT authority of the accounts every machine trusts.
const DWORD kSystemSid[] = {18};
const DWORD kAdministratorsSid[] = {32, 544};
const DWORD kTrustedInstallerSid[] = {80,         956008885,  3418522649,
                                      1831038044, 1853292631, 2271478464};

// N comes from the array, so the SID must have exactly as many sub-authorities as the list: {32,
// 544} matches S-1-5-32-544, but neither S-1-5-32 nor a longer SID that begins the same way. The
// SID must already be valid, because its fields are read here without a test.
template <size_t N>
bool IsNtSid(PSID sid, const DWORD (&subs)[N]) {
    const SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    const SID_IDENTIFIER_AUTHORITY* authority = GetSidIdentifierAuthority(sid);
    if (memcmp(authority, &nt, sizeof(nt)) != 0 || *GetSidSubAuthorityCount(sid) != N) {
        return false;
    }
    for (DWORD i = 0; i < N; ++i) {
        if (*GetSidSubAuthority(sid, i) != subs[i]) {
            return false;
        }
    }
    return true;
}

// The owner and DACL of an object, read in one call into room for the usual
// descriptor, and only when that is too small again into a block of the
// size the system gave. GetSecurityInfo asks the system twice each time,
// for the size and then for the descriptor, and a start checks several
// objects. The same self-relative descriptor either way.
class OwnerAndDacl {
public:
    OwnerAndDacl() = default;
    // descriptor_ may point into usual_, so a copy would refer to the buffer of the object it came
    // from.
    OwnerAndDacl(const OwnerAndDacl&) = delete;
    OwnerAndDacl& operator=(const OwnerAndDacl&) = delete;

    [[nodiscard]] bool ReadKey(HKEY key) {
        return Read([key](PSECURITY_DESCRIPTOR into, DWORD size, DWORD& needed) {
            // `needed` goes in as the room offered and comes back as the size wanted.
            // RegGetKeySecurity returns its error, while Read looks for ERROR_INSUFFICIENT_BUFFER
            // in the last error, so the status is copied there.
            needed = size;
            const LONG status = RegGetKeySecurity(key, kWhat, into, &needed);
            SetLastError(static_cast<DWORD>(status));
            return status == ERROR_SUCCESS;
        });
    }
    [[nodiscard]] bool ReadHandle(HANDLE object) {
        return Read([object](PSECURITY_DESCRIPTOR into, DWORD size, DWORD& needed) {
            return GetKernelObjectSecurity(object, kWhat, into, size, &needed) != FALSE;
        });
    }
    // Null until a read has succeeded. The pointer leads into memory this object owns, so it must
    // not be used after the object is gone.
    [[nodiscard]] PSECURITY_DESCRIPTOR get() const { return descriptor_; }

private:
    static constexpr SECURITY_INFORMATION kWhat =
        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    // A descriptor that grows between the two reads is asked for again, a
    // few times at most.
    static constexpr int kTries = 3;

    // `query` fills the buffer, or fails with the last error set and the wanted size in `needed`.
    // A descriptor of 3,000 bytes misses the 2,048 of usual_ and is read into a block of 3,000;
    // had it grown to 3,100 by then, the next round would allocate that. Any other error ends the
    // loop at once.
    template <typename Query>
    bool Read(const Query& query) {
        DWORD needed = 0;
        if (query(usual_, sizeof(usual_), needed)) {
            descriptor_ = usual_;
            return true;
        }
        for (int i = 0; i < kTries && GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed > 0;
             ++i) {
            large_.reset(LocalAlloc(LMEM_FIXED, needed));
            if (!large_) {
                return false;
            }
            // The query rewrites `needed` through its reference, so the block's real size is kept
            // apart from it.
            const DWORD size = needed;
            if (query(large_.get(), size, needed)) {
                descriptor_ = large_.get();
                return true;
            }
        }
        return false;
    }

    // Room for an owner and a DACL of a few dozen entries, aligned for the
    // descriptor's fields.
    alignas(8) BYTE usual_[2048];
    unique_hlocal large_;
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// Decides for owners and entries alike. An invalid SID is turned away first, because the
// comparisons below read its fields.
bool IsTrusted(PSID sid, const CheckingAccount& account) {
    if (!IsValidSid(sid)) {
        return false;
    }
    if (IsNtSid(sid, kSystemSid) || IsNtSid(sid, kAdministratorsSid) ||
        IsNtSid(sid, kTrustedInstallerSid)) {
        return true;
    }
    // The user's own SID counts only for a user who holds Administrators: such a user can change
    // the object anyway, while an ordinary user's own files must be refused.
    return account.administrator && account.user != nullptr && EqualSid(sid, account.user);
}

// "DOMAIN\name", or the SID's text for one without a name.
void NameAccount(PSID sid, ChangeRefusal& why) {
    char name[128];
    char domain[128];
    DWORD nameLength = sizeof(name);
    DWORD domainLength = sizeof(domain);
    SID_NAME_USE use;
    // A name or domain too long for its buffer makes the lookup fail, as an account that no longer
    // exists does, and the SID's text is used instead.
    if (LookupAccountSidA(nullptr, sid, name, &nameLength, domain, &domainLength, &use)) {
        if (domain[0] != '\0' &&
            FormatText(why.account, sizeof(why.account), "%s\\%s", domain, name)) {
            return;
        }
        // A bare name is used only when there is no domain. A "DOMAIN\name" that does not fit
        // falls through to the SID's text and is not shortened to the name.
        if (domain[0] == '\0' && CopyText(why.account, name)) {
            return;
        }
    }
    char* text = nullptr;
    if (ConvertSidToStringSidA(sid, &text)) {
        // The string was allocated by the system with LocalAlloc, so it is owned from here and
        // freed on both ways out.
        unique_hlocal owned(text);
        if (CopyText(why.account, text)) {
            return;
        }
    }
    why.account[0] = '\0';
}

// For refusals that concern no account: the account is cleared so that none is left from an
// earlier finding. Path and object stay as they are, and the callers fill them in before or after
// this call.
void Refuse(ChangeRefusal& why, RefusalKind kind, const char* what) {
    why.kind = kind;
    why.account[0] = '\0';
    if (!CopyText(why.what, what)) {
        why.what[0] = '\0';
    }
}

// One right and its wording. The same bit means different things on a file and on a folder:
// FILE_WRITE_DATA is writing data in the one and adding files to the other.
struct Right {
    ACCESS_MASK bit;
    const char* onFile;
    const char* onFolder;
};

// The order here is the order of the words in the message.
const Right kFileRights[] = {
    {GENERIC_WRITE, "write", "write"},
    {FILE_WRITE_DATA, "write data", "add files"},
    {FILE_APPEND_DATA, "append data", "add subfolders"},
    {FILE_DELETE_CHILD, "delete what it holds", "delete what it holds"},
    {DELETE, "delete it", "delete it"},
    {WRITE_DAC, "change its permissions", "change its permissions"},
    {WRITE_OWNER, "take its ownership", "take its ownership"},
};

// Must have as many entries as kFileRights. DescribeRights chooses between the two arrays with ?:,
// which yields an array to loop over only while both have the same type, length included.
const Right kKeyRights[] = {
    {GENERIC_WRITE, "write", "write"},
    {KEY_SET_VALUE, "set values", "set values"},
    {KEY_CREATE_SUB_KEY, "create subkeys", "create subkeys"},
    {KEY_CREATE_LINK, "create links", "create links"},
    {DELETE, "delete it", "delete it"},
    {WRITE_DAC, "change its permissions", "change its permissions"},
    {WRITE_OWNER, "take its ownership", "take its ownership"},
};

// "may write data, delete it", in the words of a file, a folder or a key;
// `inherited` says it of what is created in the folder or key.
void DescribeRights(ACCESS_MASK mask, RefusedObject object, bool inherited, char (&what)[256]) {
    const bool key = object == RefusedObject::Key;
    const ACCESS_MASK all = key ? KEY_ALL_ACCESS : FILE_ALL_ACCESS;
    // Full control is recognised by the generic bit or by the complete set of specific rights, so
    // that it is not spelled out as a list.
    if ((mask & GENERIC_ALL) != 0 || (mask & all) == all) {
        static_cast<void>(CopyText(what, "has full control"));
    } else {
        static_cast<void>(CopyText(what, "may"));
        const char* separator = " ";
        const bool folder = object != RefusedObject::File;
        // FILE_WRITE_DATA with DELETE reads "may write data, delete it" for a file and "may add
        // files, delete it" for a folder. A key takes the folder column, which in its table equals
        // the file column. The separator turns into a comma once a right has been written.
        for (const Right& right : key ? kKeyRights : kFileRights) {
            if ((mask & right.bit) != 0 && AppendText(what, separator) &&
                AppendText(what, folder ? right.onFolder : right.onFile)) {
                separator = ", ";
            }
        }
    }
    if (inherited) {
        static_cast<void>(AppendText(
            what, key ? " in every key created in it" : " in every file or folder created in it"));
    }
}

// Matches S-1-3-0 and nothing else under the creator authority, so CREATOR GROUP, S-1-3-1, is
// still weighed like an ordinary account.
bool IsCreatorOwner(PSID sid) {
    const SID_IDENTIFIER_AUTHORITY creator = SECURITY_CREATOR_SID_AUTHORITY;
    return memcmp(GetSidIdentifierAuthority(sid), &creator, sizeof(creator)) == 0 &&
           *GetSidSubAuthorityCount(sid) == 1 &&
           *GetSidSubAuthority(sid, 0) == SECURITY_CREATOR_OWNER_RID;
}

// The rights each form of the rule weighs: on the object itself, and on
// what is created in it when inheritable entries count.
struct RuleRights {
    ACCESS_MASK onObject;
    ACCESS_MASK inherited;  // 0: inheritable entries are not weighed
};

// An existing object is weighed for itself alone, since what it holds is checked by its own
// descriptor. A receiving folder and a key also answer for what will be created in them, so their
// inheritable entries count.
RuleRights RightsOf(TrustRule rule) {
    switch (rule) {
        case TrustRule::Object:
            return {kChangeRights, 0};
        case TrustRule::ReceivingFolder:
            return {kChangeRights, kChangeRights};
        case TrustRule::Root:
            return {kRootChangeRights, 0};
        case TrustRule::Key:
            return {kKeyChangeRights, kKeyChangeRights};
    }
    // A value outside the enumeration gets both kinds of rights weighed, as for a receiving
    // folder.
    return {kChangeRights, kChangeRights};
}

// The owner is checked apart from the DACL because Windows lets an owner rewrite the permissions
// even when no entry grants it. A DACL without a single grant would therefore not be enough.
bool OwnerIsTrusted(PSECURITY_DESCRIPTOR descriptor, const CheckingAccount& account,
                    ChangeRefusal& why) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr) {
        Refuse(why, RefusalKind::Owner, "has no owner");
        return false;
    }
    if (IsTrusted(owner, account)) {
        return true;
    }
    NameAccount(owner, why);
    why.kind = RefusalKind::Owner;
    static_cast<void>(CopyText(why.what, "owns it, so it may always change its permissions"));
    return false;
}

// An untrusted account's allow entry found to give it a right the rule weighs.
bool EntryRefuses(const ACE_HEADER* header, const RuleRights& rights, RefusedObject object,
                  const CheckingAccount& account, ChangeRefusal& why) {
    // Both kinds hold their mask and SID where the plain allow entry does.
    const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
    // SidStart is only the first DWORD of a SID that runs on behind the entry's fixed part; its
    // address is the SID's.
    PSID sid = const_cast<DWORD*>(&ace->SidStart);
    const ACCESS_MASK mask = ace->Mask;
    // CREATOR OWNER matches no token, and its rights go to whoever creates
    // an object below: here an administrator.
    if (IsCreatorOwner(sid)) {
        return false;
    }
    // An inherit-only entry gives nothing on the folder itself. Take one that passes
    // FILE_WRITE_DATA to files: with a rule that weighs this right for inheritance, `onObject` is
    // false and `inherited` true, and the entry refuses. Under TrustRule::Object
    // `rights.inherited` is 0, and the same entry is ignored.
    const bool onObject =
        (header->AceFlags & INHERIT_ONLY_ACE) == 0 && (mask & rights.onObject) != 0;
    const bool inherited = rights.inherited != 0 &&
                           (header->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) != 0 &&
                           (mask & rights.inherited) != 0;
    // An entry refuses only if it grants a weighed right and its account is not accepted. Read
    // access for everyone therefore passes, and so does full control for Administrators.
    if ((!onObject && !inherited) || IsTrusted(sid, account)) {
        return false;
    }
    NameAccount(sid, why);
    const ACCESS_MASK all = object == RefusedObject::Key ? KEY_ALL_ACCESS : FILE_ALL_ACCESS;
    // When an entry applies both to the object and to what is created in it, the message speaks of
    // the object.
    const ACCESS_MASK weighed = onObject ? rights.onObject : rights.inherited;
    why.kind = onObject ? RefusalKind::GrantingEntry : RefusalKind::InheritedGrant;
    // What an entry gives the files created in it is said in a file's words.
    const bool toFiles =
        !onObject && object != RefusedObject::Key && (header->AceFlags & OBJECT_INHERIT_ACE) != 0;
    // The bits of `all` are kept beside the weighed ones, because DescribeRights can tell full
    // control only from the complete set.
    DescribeRights(mask & (weighed | all), toFiles ? RefusedObject::File : object, !onObject,
                   why.what);
    return true;
}

// A DACL with no entries passes: it grants nothing to anyone. That differs from a missing DACL,
// which the caller has refused before this point.
bool EntriesAreTrusted(PACL dacl, TrustRule rule, RefusedObject object,
                       const CheckingAccount& account, ChangeRefusal& why) {
    const RuleRights rights = RightsOf(rule);
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) {
            Refuse(why, RefusalKind::Unreadable, "has permissions that cannot be read");
            return false;
        }
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        switch (header->AceType) {
            case ACCESS_DENIED_ACE_TYPE:
            case ACCESS_DENIED_CALLBACK_ACE_TYPE:
                // Nor does it cancel a later allow entry for the same account: the allow is
                // weighed as if the deny were not there, which can only make the check stricter.
                continue;  // a deny entry never makes an object pass
            case ACCESS_ALLOWED_ACE_TYPE:
            // A callback entry grants its rights only when its condition holds. The condition is
            // not evaluated, so the entry counts as a full grant.
            case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
                break;
            default:
                // Skipping an unknown kind could let a grant through unseen, so one such entry
                // refuses the whole object.
                Refuse(why, RefusalKind::UnjudgedEntry,
                       "has a kind of permission entry this check cannot judge");
                return false;
        }
        if (EntryRefuses(header, rights, object, account, why)) {
            return false;
        }
    }
    return true;
}

}  // namespace

namespace {

// Administrators among the groups, enabled or for denying only.
bool HoldsAdministrators(const TOKEN_GROUPS& groups) {
    // The groups' attributes are not looked at. A token filtered by UAC lists Administrators for
    // denying only, and an administrator who has not elevated must still count as one.
    for (DWORD i = 0; i < groups.GroupCount; ++i) {
        if (IsNtSid(groups.Groups[i].Sid, kAdministratorsSid)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// `names` is the number of hard links. Both outputs are written only once a query has fully
// succeeded; if either of the first two fails, both facts come from the older call, so they are
// never mixed.
bool ReadObjectFacts(HANDLE object, DWORD& attributes, DWORD& names) {
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    if (GetFileInformationByHandleEx(object, FileBasicInfo, &basic, sizeof(basic)) &&
        GetFileInformationByHandleEx(object, FileStandardInfo, &standard, sizeof(standard))) {
        attributes = basic.FileAttributes;
        names = standard.NumberOfLinks;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(object, &info)) {
        return false;
    }
    attributes = info.dwFileAttributes;
    names = info.nNumberOfLinks;
    return true;
}

bool ReadTokenUser(HANDLE token, BYTE (&user)[SECURITY_MAX_SID_SIZE]) {
    // The system writes a TOKEN_USER and the SID it points to: storage of
    // that type, so aligned for it.
    struct UserBuffer {
        TOKEN_USER user;
        BYTE sid[SECURITY_MAX_SID_SIZE];
    } buffer;
    DWORD length = 0;
    // The SID lies inside the local buffer and TOKEN_USER only points to it, so it has to be
    // copied out before the function returns.
    return GetTokenInformation(token, TokenUser, &buffer, sizeof(buffer), &length) &&
           CopySid(sizeof(user), user, buffer.user.User.Sid);
}

bool ReadCheckingAccount(HANDLE token, BYTE (&user)[SECURITY_MAX_SID_SIZE],
                         CheckingAccount& account) {
    // Cleared first, so that a failure leaves nobody accepted beyond the fixed accounts. That
    // holds even if the user is read and the groups are not: `administrator` stays false, and
    // IsTrusted needs both.
    account = CheckingAccount{};
    DWORD length = 0;
    if (!ReadTokenUser(token, user)) {
        return false;
    }
    // Points into the caller's array, which must live as long as `account` is used.
    account.user = user;
    // The groups of an ordinary token fit the room on the stack and are read
    // in one call; only a token with more is asked again with the size it
    // gave.
    alignas(8) BYTE usual[2048];
    // Follows whichever buffer was filled. `groups` is declared outside the branch so that the
    // block is still there when it is read below.
    const void* read = usual;
    unique_hlocal groups;
    if (!GetTokenInformation(token, TokenGroups, usual, sizeof(usual), &length)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            return false;
        }
        groups.reset(LocalAlloc(LMEM_FIXED, length));
        if (!groups || !GetTokenInformation(token, TokenGroups, groups.get(), length, &length)) {
            return false;
        }
        read = groups.get();
    }
    account.administrator = HoldsAdministrators(*static_cast<const TOKEN_GROUPS*>(read));
    return true;
}

namespace {

// This process's account; one that cannot be read is trusted for nothing
// beyond the fixed accounts.
struct ProcessAccount {
    // `account.user` points to this member, so the struct must stay where it was built; a copy
    // would point back into the original.
    BYTE user[SECURITY_MAX_SID_SIZE] = {};
    CheckingAccount account;

    ProcessAccount() {
        const ProcessToken& token = ThisProcessToken();
        // Both are needed: without the groups it is unknown whether the user is an administrator.
        if (token.user() != nullptr && token.groups() != nullptr &&
            CopySid(sizeof(user), user, token.user())) {
            account.user = user;
            account.administrator = HoldsAdministrators(*token.groups());
        }
    }
};

bool HandleCheck(HANDLE object, DWORD pathAttributes, TrustRule rule,
                 const CheckingAccount& account, ChangeRefusal& why, DWORD& attributes,
                 DWORD& names) {
    if (!ReadObjectFacts(object, attributes, names)) {
        Refuse(why, RefusalKind::Unreadable, "cannot be read to tell who may change it");
        return false;
    }
    // A bit set in either reading counts. A link seen only by path is thus refused even though the
    // handle shows a plain folder.
    attributes |= pathAttributes;
    OwnerAndDacl descriptor;
    if (!descriptor.ReadHandle(object)) {
        Refuse(why, RefusalKind::Unreadable, "has permissions that cannot be read");
        return false;
    }
    return DescriptorPassesRule(descriptor.get(), attributes, rule, account, why);
}

// A path too long for the field is left out rather than cut short, because a shortened one would
// name another object. TrustVerdicts::Remember ignores a refusal with an empty path.
bool SetPath(ChangeRefusal& why, const wchar_t* path) {
    const size_t length = wcslen(path);
    if (length >= MAX_PATH) {
        why.path[0] = L'\0';
        return false;
    }
    wmemcpy(why.path, path, length + 1);
    return true;
}

// What one object's check found besides its verdict.
struct Found {
    // The other two fields keep their defaults for a missing object.
    bool missing = false;
    bool folder = false;
    DWORD names = 0;
};

// One object by path. A name that is not there passes, found missing; one
// whose attributes cannot be read for any other reason fails.
bool ObjectCheck(const wchar_t* path, TrustRule rule, const CheckingAccount& account,
                 ChangeRefusal& why, Found& found) {
    found = Found();
    // Wine shows a link to a folder only by its path's attributes.
    const DWORD pathAttributes = GetFileAttributesW(path);
    if (pathAttributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // There is nothing to change under a missing name. Whether somebody could create it
        // depends on the folder above, which PathCheck weighs next.
        found.missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        if (found.missing) {
            return true;
        }
    }
    // Only the rights to read the descriptor and the attributes are asked for. Without
    // FILE_FLAG_OPEN_REPARSE_POINT a link would be followed and its target judged instead, and
    // without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened at all.
    unique_hfile object(
        CreateFileW(path, READ_CONTROL | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    bool passes = false;
    DWORD attributes = pathAttributes;
    // Unreadable attributes refuse even when the open succeeded, since a link might then go
    // unnoticed.
    if (!object || pathAttributes == INVALID_FILE_ATTRIBUTES) {
        Refuse(why, RefusalKind::Unreadable, "cannot be read to tell who may change it");
    } else {
        passes =
            HandleCheck(object.get(), pathAttributes, rule, account, why, attributes, found.names);
    }
    found.folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!passes) {
        static_cast<void>(SetPath(why, path));
        // A root keeps the kind its caller gave it; by its attributes it would be reported as an
        // ordinary folder.
        if (rule != TrustRule::Root) {
            why.object = found.folder ? RefusedObject::Folder : RefusedObject::File;
        }
    }
    return passes;
}

// Characters of `path`'s root: "C:\", "\\server\share\", and both behind
// "\\?\"; 0 for none. A share named without the backslash after it counts
// as its root: the root's length is then the whole path's.
size_t RootLength(const wchar_t* path) {
    size_t start = 0;
    // The longest prefix is tried first, because each of the later ones also matches the beginning
    // of the earlier.
    if (wcsncmp(path, L"\\\\?\\UNC\\", 8) == 0) {
        start = 8;
    } else if (wcsncmp(path, L"\\\\?\\", 4) == 0) {
        start = 4;
    } else if (wcsncmp(path, L"\\\\", 2) == 0) {
        start = 2;
    }
    // "C:\App" gives 3 and "\\?\C:\App" gives 7. "C:App" gives 0, because it depends on the
    // drive's current folder.
    if (start != 2 && start != 8) {
        const wchar_t* drive = path + start;
        const bool letter =
            (drive[0] >= L'A' && drive[0] <= L'Z') || (drive[0] >= L'a' && drive[0] <= L'z');
        return letter && drive[1] == L':' && drive[2] == L'\\' ? start + 3 : 0;
    }
    // "\\server\share\x" gives 15, the backslash after the share included, and "\\server\share"
    // gives 14, its whole length. "\\server" and "\\server\" name no share and give 0.
    const wchar_t* server = wcschr(path + start, L'\\');
    if (server == nullptr || server == path + start || server[1] == L'\0' || server[1] == L'\\') {
        return 0;
    }
    const wchar_t* share = wcschr(server + 1, L'\\');
    return share == nullptr ? wcslen(path) : static_cast<size_t>(share - path) + 1;
}

// The deepest a path of MAX_PATH characters goes.
constexpr size_t kMaxDepth = MAX_PATH / 2 + 1;

// The path's folders are checked from the path up. Only once every one of
// them and the root have passed are they remembered as passing; the first
// that fails is remembered as refused, with everything below it.
bool PathCheck(const wchar_t* path, const CheckingAccount& account, TrustVerdicts* verdicts,
               TrustRule first, ChangeRefusal& why) {
    wchar_t full[MAX_PATH];
    wchar_t root[MAX_PATH];
    const DWORD length = GetFullPathNameW(path, MAX_PATH, full, nullptr);
    // GetFullPathNameW returns 0 on failure and the size it needs when the buffer is too small. In
    // both cases `full` holds no usable path.
    const size_t rootLength = length == 0 || length >= MAX_PATH ? 0 : PathRoot(full, root);
    why = ChangeRefusal();
    if (rootLength == 0) {
        static_cast<void>(SetPath(why, path));
        Refuse(why, RefusalKind::Unreadable, "is no full path on a drive or share");
        return false;
    }
    // Trailing backslashes go, so that a folder is compared and remembered under one spelling; the
    // root keeps its own.
    size_t end = length;
    while (end > rootLength && full[end - 1] == L'\\') {
        full[--end] = L'\0';
    }
    // Asked before anything is opened: a path at or below one already refused gets that refusal
    // again, with the reason first found.
    if (verdicts != nullptr && verdicts->Recall(full, why)) {
        return false;
    }
    // `why` must hold the path of the refused object by the time this runs, because the refusal is
    // stored under it.
    const auto refused = [&] {
        if (verdicts != nullptr) {
            verdicts->Remember(why);
        }
        return false;
    };
    if (first == TrustRule::ReceivingFolder && end <= rootLength) {
        static_cast<void>(SetPath(why, root));
        why.object = RefusedObject::Root;
        Refuse(why, RefusalKind::RootLocation,
               "is the root of a drive or share, not a folder of its own");
        return refused();
    }
    wchar_t whole[MAX_PATH];
    // The walk cuts `full` shorter at each step, so the whole path is kept here to rebuild the
    // folders that passed.
    wmemcpy(whole, full, end + 1);
    // Holds the length of each folder's path. A level takes at least one character and its
    // backslash, so a MAX_PATH of 260 gives 131 places.
    size_t passed[kMaxDepth];
    size_t passedCount = 0;
    TrustRule rule = first;
    // "C:\App\bin\x.dll" is checked as itself, then "C:\App\bin", then "C:\App". The walk stops
    // early at a folder already known to pass, since all above it passed then as well. A receiving
    // folder is never skipped this way: its stored pass may not have weighed inheritable entries.
    while (end > rootLength &&
           (verdicts == nullptr || rule != TrustRule::Object || !verdicts->Holds(full))) {
        Found found;
        if (!ObjectCheck(full, rule, account, why, found)) {
            return refused();
        }
        if (found.folder && passedCount < kMaxDepth) {
            passed[passedCount++] = end;
        }
        // Only the path asked about is held to `first`; every folder above it is weighed as a
        // plain object.
        rule = TrustRule::Object;
        while (end > 0 && full[end - 1] != L'\\') {
            --end;
        }
        // The backslash before the name goes too, unless it is the root's.
        end = end > rootLength ? end - 1 : end;
        full[end] = L'\0';
    }
    // Skipped when the walk ended at a remembered folder, because `end` is then still beyond the
    // root.
    if (end <= rootLength && (verdicts == nullptr || !verdicts->Holds(root))) {
        Found found;
        why.object = RefusedObject::Root;
        if (!ObjectCheck(root, TrustRule::Root, account, why, found)) {
            return refused();
        }
        if (verdicts != nullptr) {
            verdicts->Add(root);
        }
    }
    // The lengths run from deepest to shallowest, so one buffer serves for all: in the example it
    // is cut at 10 for "C:\App\bin" and then at 6 for "C:\App".
    for (size_t i = 0; verdicts != nullptr && i < passedCount; ++i) {
        whole[passed[i]] = L'\0';
        verdicts->Add(whole);
    }
    // Clears the object kind that the passing checks left behind.
    why = ChangeRefusal();
    return true;
}

// Uses the code page that the ANSI file functions use, so the name checked is the one they would
// open. Bytes invalid in that page, or a path that does not fit with its terminator, fail the
// conversion.
bool ToWide(const char* path, wchar_t (&wide)[MAX_PATH]) {
    const UINT codePage = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, path, -1, wide, MAX_PATH) > 0;
}

bool RefuseUnreadablePath(ChangeRefusal& why) {
    why = ChangeRefusal();
    Refuse(why, RefusalKind::Unreadable, "is a path this check cannot read");
    return false;
}

const CheckingAccount& ThisProcess() {
    // Read once, at the first check, and kept for the rest of the run.
    static const ProcessAccount process;
    return process.account;
}

// A name in `name` at or below `above` (compared as the system compares
// names).
bool IsAtOrBelow(const wchar_t* name, const wchar_t* above) {
    const size_t length = wcslen(above);
    if (length == 0 || wcslen(name) < length ||
        CompareStringOrdinal(name, static_cast<int>(length), above, static_cast<int>(length),
                             TRUE) != CSTR_EQUAL) {
        return false;
    }
    // A match must end where a name ends: "C:\App\bin" is below "C:\App", but "C:\Apple" is not.
    // If `above` is a root such as "C:\", its own backslash is that boundary.
    return name[length] == L'\0' || name[length] == L'\\' || above[length - 1] == L'\\';
}

bool KeyCheck(HKEY key, ChangeRefusal& why) {
    // A handle that may not query values cannot tell a link from a key.
    DWORD type = REG_NONE;
    DWORD size = 0;
    // Only the value's type is asked for. The value is visible only through a handle opened on the
    // link itself; an ordinary open follows the link to its target.
    const LONG linked = RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, &size);
    if (linked == ERROR_SUCCESS && type == REG_LINK) {
        Refuse(why, RefusalKind::Link, "is a registry link");
        return false;
    }
    // A key that is no link has no such value, so "not found" is the normal answer and any other
    // error leaves the question open.
    if (linked != ERROR_SUCCESS && linked != ERROR_FILE_NOT_FOUND) {
        Refuse(why, RefusalKind::Unreadable, "cannot be read to tell whether it is a link");
        return false;
    }
    OwnerAndDacl descriptor;
    if (!descriptor.ReadKey(key)) {
        Refuse(why, RefusalKind::Unreadable, "has permissions that cannot be read");
        return false;
    }
    return DescriptorPassesRule(descriptor.get(), 0, TrustRule::Key, ThisProcess(), why);
}

}  // namespace

// Every check of a file, folder, root or key ends here. The object's kind is settled first, so
// that each refusal below carries it; the path is left to the caller. The owner comes before the
// DACL, so when both would refuse, the owner is the one named.
bool DescriptorPassesRule(PSECURITY_DESCRIPTOR descriptor, DWORD attributes, TrustRule rule,
                          const CheckingAccount& account, ChangeRefusal& why) {
    const bool folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    why.object = rule == TrustRule::Key    ? RefusedObject::Key
                 : rule == TrustRule::Root ? RefusedObject::Root
                 : folder                  ? RefusedObject::Folder
                                           : RefusedObject::File;
    // A root is named by its drive letter or share, never by an entry of a
    // folder that someone could replace (Wine shows a drive's root, a link
    // in its prefix, as one).
    if (rule != TrustRule::Key && rule != TrustRule::Root &&
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        Refuse(why, RefusalKind::Link, "is a link");
        return false;
    }
    if (descriptor == nullptr || !IsValidSecurityDescriptor(descriptor)) {
        Refuse(why, RefusalKind::Unreadable, "has permissions that cannot be read");
        return false;
    }
    if (!OwnerIsTrusted(descriptor, account, why)) {
        return false;
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    // Windows grants everyone full access both when the DACL is absent and when it is present but
    // null.
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present ||
        dacl == nullptr) {
        Refuse(why, RefusalKind::NoDacl, "has no DACL: everyone may change it");
        return false;
    }
    return EntriesAreTrusted(dacl, rule, why.object, account, why);
}

bool DescriptorLetsOnlyAdministratorsChange(PSECURITY_DESCRIPTOR descriptor, DWORD attributes,
                                            const CheckingAccount& account, ChangeRefusal& why) {
    return DescriptorPassesRule(descriptor, attributes, TrustRule::Object, account, why);
}

bool DescriptorLetsOnlyAdministratorsChange(PSECURITY_DESCRIPTOR descriptor, DWORD attributes,
                                            ChangeRefusal& why) {
    return DescriptorLetsOnlyAdministratorsChange(descriptor, attributes, ThisProcess(), why);
}

// Judges only the object behind the handle, not the folders above it.
bool HandleLetsOnlyAdministratorsChange(HANDLE object, ChangeRefusal& why) {
    DWORD attributes = 0;
    DWORD names = 0;
    if (HandleCheck(object, 0, TrustRule::Object, ThisProcess(), why, attributes, names)) {
        return true;
    }
    // The path is looked up only for the message, so failing to get it changes nothing in the
    // verdict.
    const DWORD length = GetFinalPathNameByHandleW(object, why.path, MAX_PATH, 0);
    if (length == 0 || length >= MAX_PATH) {
        why.path[0] = L'\0';
    }
    return false;
}

bool OnlyAdministratorsMayChange(const wchar_t* path, ChangeRefusal& why) {
    // Without verdicts every folder up to the root is read anew, and nothing is remembered.
    return PathCheck(path, ThisProcess(), nullptr, TrustRule::Object, why);
}

bool OnlyAdministratorsMayChange(const char* path, TrustVerdicts& verdicts, ChangeRefusal& why) {
    wchar_t wide[MAX_PATH];
    if (!ToWide(path, wide)) {
        return RefuseUnreadablePath(why);
    }
    return PathCheck(wide, ThisProcess(), &verdicts, TrustRule::Object, why);
}

bool OnlyAdministratorsMayChange(const wchar_t* path, TrustVerdicts& verdicts, ChangeRefusal& why) {
    return PathCheck(path, ThisProcess(), &verdicts, TrustRule::Object, why);
}

bool ReceivingFolderLetsOnlyAdministratorsChange(const char* path, ChangeRefusal& why) {
    wchar_t wide[MAX_PATH];
    if (!ToWide(path, wide)) {
        return RefuseUnreadablePath(why);
    }
    // Shares the verdicts of the whole process, so an earlier refusal of a folder above is found
    // here too.
    return PathCheck(wide, ThisProcess(), &ProcessVerdicts(), TrustRule::ReceivingFolder, why);
}

// Returns the root's length within `full`, which can be one less than that of `root`: for
// "\\server\share" it returns 14, while `root` gets the closing backslash as its 15th character.
// The limit on the length leaves room for that backslash and the terminator.
size_t PathRoot(const wchar_t* full, wchar_t (&root)[MAX_PATH]) {
    const size_t length = RootLength(full);
    if (length == 0 || length + 1 >= MAX_PATH) {
        root[0] = L'\0';
        return 0;
    }
    wmemcpy(root, full, length);
    root[length] = L'\0';
    if (root[length - 1] != L'\\') {
        root[length] = L'\\';
        root[length + 1] = L'\0';
    }
    return length;
}

// `name` is what the refusal is stored under, so callers must spell a key the same way each time.
// A refused key also refuses the keys below it without reading them. A pass is not remembered, and
// the keys above are not checked.
bool KeyLetsOnlyAdministratorsChange(HKEY key, const wchar_t* name, ChangeRefusal& why) {
    TrustVerdicts& verdicts = ProcessVerdicts();
    why = ChangeRefusal();
    if (verdicts.Recall(name, why)) {
        return false;
    }
    if (KeyCheck(key, why)) {
        return true;
    }
    why.object = RefusedObject::Key;
    static_cast<void>(SetPath(why, name));
    verdicts.Remember(why);
    return false;
}

TrustVerdicts& ProcessVerdicts() {
    static TrustVerdicts verdicts;
    return verdicts;
}

// Compares whole names, ignoring case. A pass covers that folder alone and says nothing of what it
// holds, unlike a refusal in Recall.
bool TrustVerdicts::Holds(const wchar_t* folder) const {
    for (size_t i = 0; i < count_; ++i) {
        if (CompareStringOrdinal(folders_[i], -1, folder, -1, TRUE) == CSTR_EQUAL) {
            return true;
        }
    }
    return false;
}

void TrustVerdicts::Add(const wchar_t* folder) {
    const size_t length = wcslen(folder);
    // When the list is full the folder is just not stored, which costs a later check some repeated
    // reading but changes no verdict.
    if (count_ < kCapacity && length < MAX_PATH && !Holds(folder)) {
        wmemcpy(folders_[count_++], folder, length + 1);
    }
}

// True means refused. `why` then names the object that was refused at first, which may be a folder
// above `name`.
bool TrustVerdicts::Recall(const wchar_t* name, ChangeRefusal& why) const {
    for (size_t i = 0; i < refusedCount_; ++i) {
        if (IsAtOrBelow(name, refused_[i].path)) {
            why = refused_[i];
            return true;
        }
    }
    // Once a refusal could not be stored, a path below it can no longer be recognised, so every
    // name is refused from then on.
    if (!full_) {
        return false;
    }
    why = ChangeRefusal();
    static_cast<void>(SetPath(why, name));
    Refuse(why, RefusalKind::Unreadable,
           "is not checked: this run refused more paths than it can remember");
    return true;
}

void TrustVerdicts::Remember(const ChangeRefusal& why) {
    ChangeRefusal known;
    // Recall also covers what lies below a known refusal, so neither duplicates nor paths under a
    // refused folder take up a place.
    if (why.path[0] == L'\0' || Recall(why.path, known)) {
        return;
    }
    if (refusedCount_ == kCapacity) {
        full_ = true;
        return;
    }
    refused_[refusedCount_++] = why;
}

// A hard link gives one file several names, perhaps in different folders, and a check of the
// folders above sees only those of the name given. Folders pass without regard to their count, and
// a missing file passes as in ObjectCheck.
bool ObjectWithOneNameLetsOnlyAdministratorsChange(const wchar_t* path, ChangeRefusal& why) {
    Found found;
    if (!ObjectCheck(path, TrustRule::Object, ThisProcess(), why, found)) {
        return false;
    }
    if (found.missing || found.folder || found.names <= 1) {
        return true;
    }
    why = ChangeRefusal();
    static_cast<void>(SetPath(why, path));
    why.kind = RefusalKind::SecondName;
    why.object = RefusedObject::File;
    static_cast<void>(CopyText(why.what, "has more than one name (a hard link)"));
    return false;
}

bool OnlyAdministratorsMayChange(const char* path, ChangeRefusal& why) {
    wchar_t wide[MAX_PATH];
    if (!ToWide(path, wide)) {
        return RefuseUnreadablePath(why);
    }
    return OnlyAdministratorsMayChange(wide, why);
}

// The object alone is judged; the folders above it are left to OnlyAdministratorsMayChange.
bool ObjectLetsOnlyAdministratorsChange(const wchar_t* path, ChangeRefusal& why) {
    Found found;
    return ObjectCheck(path, TrustRule::Object, ThisProcess(), why, found);
}

bool ObjectLetsOnlyAdministratorsChange(const char* path, ChangeRefusal& why) {
    wchar_t wide[MAX_PATH];
    if (!ToWide(path, wide)) {
        return RefuseUnreadablePath(why);
    }
    return ObjectLetsOnlyAdministratorsChange(wide, why);
}

bool AccountIsTrusted(PSID sid) {
    // The null test comes first because IsTrusted hands the SID straight to IsValidSid.
    return sid != nullptr && IsTrusted(sid, ThisProcess());
}
