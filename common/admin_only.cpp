#include "common/admin_only.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstring>
#include <cwchar>

#include "common/scoped.h"
#include "common/text.h"

namespace {

// Sub-authorities under the NT authority of the accounts every machine trusts.
const DWORD kSystemSid[] = {18};
const DWORD kAdministratorsSid[] = {32, 544};
const DWORD kTrustedInstallerSid[] = {80,         956008885,  3418522649,
                                      1831038044, 1853292631, 2271478464};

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

bool IsTrusted(PSID sid, const CheckingAccount& account) {
    if (!IsValidSid(sid)) {
        return false;
    }
    if (IsNtSid(sid, kSystemSid) || IsNtSid(sid, kAdministratorsSid) ||
        IsNtSid(sid, kTrustedInstallerSid)) {
        return true;
    }
    return account.administrator && account.user != nullptr && EqualSid(sid, account.user);
}

// "DOMAIN\name", or the SID's text for one without a name.
void NameAccount(PSID sid, ChangeRefusal& why) {
    char name[128];
    char domain[128];
    DWORD nameLength = sizeof(name);
    DWORD domainLength = sizeof(domain);
    SID_NAME_USE use;
    if (LookupAccountSidA(nullptr, sid, name, &nameLength, domain, &domainLength, &use)) {
        if (domain[0] != '\0' &&
            FormatText(why.account, sizeof(why.account), "%s\\%s", domain, name)) {
            return;
        }
        if (domain[0] == '\0' && CopyText(why.account, name)) {
            return;
        }
    }
    char* text = nullptr;
    if (ConvertSidToStringSidA(sid, &text)) {
        unique_hlocal owned(text);
        if (CopyText(why.account, text)) {
            return;
        }
    }
    why.account[0] = '\0';
}

void Refuse(ChangeRefusal& why, const char* what) {
    why.account[0] = '\0';
    if (!CopyText(why.what, what)) {
        why.what[0] = '\0';
    }
}

// "may write data, delete it", in the words of a file or a folder.
void DescribeRights(ACCESS_MASK mask, bool folder, char (&what)[256]) {
    if ((mask & GENERIC_ALL) != 0 || (mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS) {
        static_cast<void>(CopyText(what, "has full control"));
        return;
    }
    struct Right {
        ACCESS_MASK bit;
        const char* onFile;
        const char* onFolder;
    };
    static const Right kRights[] = {
        {GENERIC_WRITE, "write", "write"},
        {FILE_WRITE_DATA, "write data", "add files"},
        {FILE_APPEND_DATA, "append data", "add subfolders"},
        {FILE_DELETE_CHILD, "delete what it holds", "delete what it holds"},
        {DELETE, "delete it", "delete it"},
        {WRITE_DAC, "change its permissions", "change its permissions"},
        {WRITE_OWNER, "take its ownership", "take its ownership"},
    };
    static_cast<void>(CopyText(what, "may"));
    const char* separator = " ";
    for (const Right& right : kRights) {
        if ((mask & right.bit) != 0 && AppendText(what, separator) &&
            AppendText(what, folder ? right.onFolder : right.onFile)) {
            separator = ", ";
        }
    }
}

bool OwnerIsTrusted(PSECURITY_DESCRIPTOR descriptor, const CheckingAccount& account,
                    ChangeRefusal& why) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr) {
        Refuse(why, "has no owner");
        return false;
    }
    if (IsTrusted(owner, account)) {
        return true;
    }
    NameAccount(owner, why);
    static_cast<void>(CopyText(why.what, "owns it, so it may always change its permissions"));
    return false;
}

// An allow entry that applies to the object itself; its SID and rights.
bool AllowEntryOnObject(const ACE_HEADER* header, PSID& sid, ACCESS_MASK& mask) {
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) {
        return false;
    }
    // Both kinds hold their mask and SID where the plain allow entry does.
    const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
    sid = const_cast<DWORD*>(&ace->SidStart);
    mask = ace->Mask;
    return true;
}

bool EntriesAreTrusted(PACL dacl, bool folder, const CheckingAccount& account, ChangeRefusal& why) {
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) {
            Refuse(why, "has permissions that cannot be read");
            return false;
        }
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        switch (header->AceType) {
            case ACCESS_DENIED_ACE_TYPE:
            case ACCESS_DENIED_CALLBACK_ACE_TYPE:
                continue;  // a deny entry never makes an object pass
            case ACCESS_ALLOWED_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
                break;
            default:
                Refuse(why, "has a kind of permission entry this check cannot judge");
                return false;
        }
        PSID sid = nullptr;
        ACCESS_MASK mask = 0;
        if (!AllowEntryOnObject(header, sid, mask) || (mask & kChangeRights) == 0 ||
            IsTrusted(sid, account)) {
            continue;
        }
        NameAccount(sid, why);
        DescribeRights(mask & (kChangeRights | FILE_ALL_ACCESS), folder, why.what);
        return false;
    }
    return true;
}

}  // namespace

bool ReadCheckingAccount(HANDLE token, BYTE (&user)[SECURITY_MAX_SID_SIZE],
                         CheckingAccount& account) {
    account = CheckingAccount{};
    BYTE userBuffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD length = 0;
    if (!GetTokenInformation(token, TokenUser, userBuffer, sizeof(userBuffer), &length)) {
        return false;
    }
    PSID sid = reinterpret_cast<TOKEN_USER*>(userBuffer)->User.Sid;
    if (!CopySid(sizeof(user), user, sid)) {
        return false;
    }
    account.user = user;
    GetTokenInformation(token, TokenGroups, nullptr, 0, &length);
    unique_hlocal groups(LocalAlloc(LMEM_FIXED, length));
    if (!groups || !GetTokenInformation(token, TokenGroups, groups.get(), length, &length)) {
        return false;
    }
    const auto* list = static_cast<const TOKEN_GROUPS*>(groups.get());
    for (DWORD i = 0; i < list->GroupCount; ++i) {
        if (IsNtSid(list->Groups[i].Sid, kAdministratorsSid)) {
            account.administrator = true;
        }
    }
    return true;
}

namespace {

// This process's account; one that cannot be read is trusted for nothing
// beyond the fixed accounts.
struct ProcessAccount {
    BYTE user[SECURITY_MAX_SID_SIZE] = {};
    CheckingAccount account;

    ProcessAccount() {
        unique_handle token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()) ||
            !ReadCheckingAccount(token.get(), user, account)) {
            account = CheckingAccount{};
        }
    }
};

// The object's attributes and, for a file, how many names it has. The
// light queries first; the one that reads everything is the fallback.
bool ReadFacts(HANDLE object, DWORD& attributes, DWORD& names) {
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

bool HandleCheck(HANDLE object, DWORD pathAttributes, const CheckingAccount& account,
                 ChangeRefusal& why, DWORD& attributes, DWORD& names) {
    if (!ReadFacts(object, attributes, names)) {
        Refuse(why, "cannot be read to tell who may change it");
        return false;
    }
    attributes |= pathAttributes;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        Refuse(why, "has permissions that cannot be read");
        return false;
    }
    unique_hlocal owned(descriptor);
    return DescriptorLetsOnlyAdministratorsChange(descriptor, attributes, account, why);
}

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
    bool missing = false;
    bool folder = false;
    DWORD names = 0;
};

// One object by path. A name that is not there passes, found missing.
bool ObjectCheck(const wchar_t* path, const CheckingAccount& account, ChangeRefusal& why,
                 Found& found) {
    found = Found();
    // Wine shows a link to a folder only by its path's attributes.
    const DWORD pathAttributes = GetFileAttributesW(path);
    if (pathAttributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        found.missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        if (found.missing) {
            return true;
        }
    }
    unique_hfile object(
        CreateFileW(path, READ_CONTROL | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    bool passes = false;
    DWORD attributes = 0;
    if (!object || pathAttributes == INVALID_FILE_ATTRIBUTES) {
        Refuse(why, "cannot be read to tell who may change it");
    } else {
        passes = HandleCheck(object.get(), pathAttributes, account, why, attributes, found.names);
    }
    found.folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!passes) {
        static_cast<void>(SetPath(why, path));
    }
    return passes;
}

// Characters of `path`'s root: "C:\", "\\server\share\", and both behind "\\?\".
size_t RootLength(const wchar_t* path) {
    size_t start = 0;
    if (wcsncmp(path, L"\\\\?\\UNC\\", 8) == 0) {
        start = 8;
    } else if (wcsncmp(path, L"\\\\?\\", 4) == 0) {
        start = 4;
    } else if (wcsncmp(path, L"\\\\", 2) == 0) {
        start = 2;
    }
    if (start != 2 && start != 8) {
        const wchar_t* drive = path + start;
        const bool letter =
            (drive[0] >= L'A' && drive[0] <= L'Z') || (drive[0] >= L'a' && drive[0] <= L'z');
        return letter && drive[1] == L':' && drive[2] == L'\\' ? start + 3 : 0;
    }
    const wchar_t* server = wcschr(path + start, L'\\');
    if (server == nullptr || server == path + start) {
        return 0;
    }
    const wchar_t* share = wcschr(server + 1, L'\\');
    return share == nullptr ? wcslen(path) : static_cast<size_t>(share - path) + 1;
}

bool PathCheck(const wchar_t* path, const CheckingAccount& account, PassedFolders* passed,
               ChangeRefusal& why) {
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(path, MAX_PATH, full, nullptr);
    const size_t root = length == 0 || length >= MAX_PATH ? 0 : RootLength(full);
    if (root == 0) {
        static_cast<void>(SetPath(why, path));
        Refuse(why, "is no full path on a drive or share");
        return false;
    }
    size_t end = length;
    while (end > root && full[end - 1] == L'\\') {
        full[--end] = L'\0';
    }
    // The folders of this walk pass only once the whole walk has: one that
    // passed below a folder that refuses must not end a later walk early.
    wchar_t walked[MAX_PATH];
    wmemcpy(walked, full, end + 1);
    size_t folderEnds[MAX_PATH / 2];
    size_t folders = 0;
    while (end > root && (passed == nullptr || !passed->Holds(full))) {
        Found found;
        if (!ObjectCheck(full, account, why, found)) {
            return false;
        }
        if (found.folder && folders < MAX_PATH / 2) {
            folderEnds[folders++] = end;
        }
        while (end > 0 && full[end - 1] != L'\\') {
            --end;
        }
        // The backslash before the name goes too, unless it is the root's.
        end = end > root ? end - 1 : end;
        full[end] = L'\0';
    }
    for (size_t i = 0; passed != nullptr && i < folders; ++i) {
        wmemcpy(full, walked, folderEnds[i]);
        full[folderEnds[i]] = L'\0';
        passed->Add(full);
    }
    return true;
}

bool ToWide(const char* path, wchar_t (&wide)[MAX_PATH]) {
    const UINT codePage = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, path, -1, wide, MAX_PATH) > 0;
}

const CheckingAccount& ThisProcess() {
    static const ProcessAccount process;
    return process.account;
}

}  // namespace

bool DescriptorLetsOnlyAdministratorsChange(PSECURITY_DESCRIPTOR descriptor, DWORD attributes,
                                            const CheckingAccount& account, ChangeRefusal& why) {
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        Refuse(why, "is a link");
        return false;
    }
    if (descriptor == nullptr || !IsValidSecurityDescriptor(descriptor)) {
        Refuse(why, "has permissions that cannot be read");
        return false;
    }
    if (!OwnerIsTrusted(descriptor, account, why)) {
        return false;
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present ||
        dacl == nullptr) {
        Refuse(why, "has no DACL: everyone may change it");
        return false;
    }
    const bool folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return EntriesAreTrusted(dacl, folder, account, why);
}

bool DescriptorLetsOnlyAdministratorsChange(PSECURITY_DESCRIPTOR descriptor, DWORD attributes,
                                            ChangeRefusal& why) {
    return DescriptorLetsOnlyAdministratorsChange(descriptor, attributes, ThisProcess(), why);
}

bool HandleLetsOnlyAdministratorsChange(HANDLE object, ChangeRefusal& why) {
    DWORD attributes = 0;
    DWORD names = 0;
    if (HandleCheck(object, 0, ThisProcess(), why, attributes, names)) {
        return true;
    }
    const DWORD length = GetFinalPathNameByHandleW(object, why.path, MAX_PATH, 0);
    if (length == 0 || length >= MAX_PATH) {
        why.path[0] = L'\0';
    }
    return false;
}

bool OnlyAdministratorsMayChange(const wchar_t* path, ChangeRefusal& why) {
    return PathCheck(path, ThisProcess(), nullptr, why);
}

bool OnlyAdministratorsMayChange(const char* path, PassedFolders& passed, ChangeRefusal& why) {
    wchar_t wide[MAX_PATH];
    if (!ToWide(path, wide)) {
        why.path[0] = L'\0';
        Refuse(why, "is a path this check cannot read");
        return false;
    }
    return PathCheck(wide, ThisProcess(), &passed, why);
}

bool OnlyAdministratorsMayChange(const wchar_t* path, PassedFolders& passed, ChangeRefusal& why) {
    return PathCheck(path, ThisProcess(), &passed, why);
}

bool PassedFolders::Holds(const wchar_t* folder) const {
    for (size_t i = 0; i < count_; ++i) {
        if (CompareStringOrdinal(folders_[i], -1, folder, -1, TRUE) == CSTR_EQUAL) {
            return true;
        }
    }
    return false;
}

void PassedFolders::Add(const wchar_t* folder) {
    const size_t length = wcslen(folder);
    if (count_ < kCapacity && length < MAX_PATH) {
        wmemcpy(folders_[count_++], folder, length + 1);
    }
}

bool ObjectWithOneNameLetsOnlyAdministratorsChange(const wchar_t* path, ChangeRefusal& why) {
    Found found;
    if (!ObjectCheck(path, ThisProcess(), why, found)) {
        return false;
    }
    if (found.missing || found.folder || found.names <= 1) {
        return true;
    }
    why = ChangeRefusal();
    static_cast<void>(SetPath(why, path));
    static_cast<void>(CopyText(why.what, "has more than one name (a hard link)"));
    return false;
}

bool OnlyAdministratorsMayChange(const char* path, ChangeRefusal& why) {
    wchar_t wide[MAX_PATH];
    if (!ToWide(path, wide)) {
        why.path[0] = L'\0';
        Refuse(why, "is a path this check cannot read");
        return false;
    }
    return OnlyAdministratorsMayChange(wide, why);
}

bool ObjectLetsOnlyAdministratorsChange(const wchar_t* path, ChangeRefusal& why) {
    Found found;
    return ObjectCheck(path, ThisProcess(), why, found);
}

bool ObjectLetsOnlyAdministratorsChange(const char* path, ChangeRefusal& why) {
    wchar_t wide[MAX_PATH];
    if (!ToWide(path, wide)) {
        why.path[0] = L'\0';
        Refuse(why, "is a path this check cannot read");
        return false;
    }
    return ObjectLetsOnlyAdministratorsChange(wide, why);
}

bool AccountIsTrusted(PSID sid) {
    return sid != nullptr && IsTrusted(sid, ThisProcess());
}
