#include "tests/support/registry.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <utility>

#include "common/registry.h"
#include "common/scoped.h"
#include "tests/support/suite_facts.h"

namespace testreg {

namespace {
bool Open(HKEY root, const std::string& path, REGSAM access, REGSAM view, unique_hkey& key) {
    return ::OpenKey(root, path.c_str(), access | view, key);
}

// Creates the key, or opens it when it is there, with every right a test may need.
bool Create(HKEY root, const std::string& path, REGSAM view, unique_hkey& key) {
    return ::CreateKey(root, path.c_str(), KEY_ALL_ACCESS | view, key);
}
}  // namespace

bool KeyExists(HKEY root, const std::string& path, REGSAM view) {
    unique_hkey key;
    return Open(root, path, KEY_READ, view, key);
}

bool CreateKey(HKEY root, const std::string& path, REGSAM view) {
    unique_hkey key;
    return Create(root, path, view, key);
}

namespace {
// True while the key is there, whether or not this process may read it: a
// key locked against the test still answers "access denied", not "not found".
bool Present(HKEY root, const std::string& path, REGSAM view) {
    unique_hkey key;
    return Open(root, path, READ_CONTROL, view, key) || GetLastError() != ERROR_FILE_NOT_FOUND;
}

std::vector<std::string> SubkeyNames(HKEY root, const std::string& path, REGSAM view) {
    std::vector<std::string> children;
    unique_hkey key;
    if (!Open(root, path, KEY_ENUMERATE_SUB_KEYS, view, key)) {
        return children;
    }
    char child[256];
    DWORD childLength = sizeof(child);
    for (DWORD index = 0; RegEnumKeyExA(key.get(), index, child, &childLength, nullptr, nullptr,
                                        nullptr, nullptr) == ERROR_SUCCESS;
         ++index) {
        children.emplace_back(child, childLength);
        childLength = sizeof(child);
    }
    return children;
}
}  // namespace

bool DeleteTree(HKEY root, const std::string& path, REGSAM view) {
    if (!Present(root, path, view)) {
        return true;
    }
    // Give each key back to everyone before deleting it: a test may have
    // locked some of them, even against reading. The handle asks for
    // WRITE_DAC only, which the key's owner, this test, always gets.
    // Whatever cannot be reset or deleted below keeps this key present,
    // which is the answer.
    (void)SetKeySddl(root, path, "D:(A;OICI;KA;;;WD)", view);
    for (const std::string& name : SubkeyNames(root, path, view)) {
        (void)DeleteTree(root, path + "\\" + name, view);
    }
    RegDeleteKeyExA(root, path.c_str(), view, 0);
    return !Present(root, path, view);
}

bool SetRaw(HKEY root, const std::string& path, const std::string& name, DWORD type,
            const void* data, DWORD size, REGSAM view) {
    unique_hkey key;
    if (!Create(root, path, view, key)) {
        return false;
    }
    return RegSetValueExA(key.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size) ==
           ERROR_SUCCESS;
}

bool SetString(HKEY root, const std::string& path, const std::string& name,
               const std::string& value, DWORD type, REGSAM view) {
    return SetRaw(root, path, name, type, value.c_str(), static_cast<DWORD>(value.size() + 1),
                  view);
}

bool SetDword(HKEY root, const std::string& path, const std::string& name, DWORD value,
              REGSAM view) {
    return SetRaw(root, path, name, REG_DWORD, &value, sizeof(value), view);
}

std::string Value::Text() const {
    std::string text(data.begin(), data.end());
    while (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    return text;
}

DWORD Value::Dword() const {
    DWORD value = 0;
    for (size_t i = 0; i < data.size() && i < 4; ++i) {
        value |= static_cast<DWORD>(data[i]) << (8 * i);
    }
    return value;
}

Value Get(HKEY root, const std::string& path, const std::string& name, REGSAM view) {
    Value result;
    unique_hkey key;
    if (!Open(root, path, KEY_READ, view, key)) {
        return result;
    }
    DWORD size = 0;
    if (RegQueryValueExA(key.get(), name.c_str(), nullptr, &result.type, nullptr, &size) !=
        ERROR_SUCCESS) {
        return result;
    }
    result.data.resize(size);
    if (RegQueryValueExA(key.get(), name.c_str(), nullptr, &result.type,
                         result.data.empty() ? nullptr : result.data.data(),
                         &size) != ERROR_SUCCESS) {
        return Value();
    }
    result.data.resize(size);
    result.exists = true;
    return result;
}

std::vector<std::string> ValueNames(HKEY root, const std::string& path, REGSAM view) {
    std::vector<std::string> names;
    unique_hkey key;
    if (!Open(root, path, KEY_READ, view, key)) {
        return names;
    }
    char name[16384];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof(name);
        if (RegEnumValueA(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name, length);
    }
    return names;
}

namespace {

SECURITY_DESCRIPTOR_CONTROL GetSddlControl(PSECURITY_DESCRIPTOR descriptor) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    return GetSecurityDescriptorControl(descriptor, &control, &revision) ? control : 0;
}

}  // namespace

bool MakeLink(HKEY root, const std::string& path, const std::string& target, REGSAM view) {
    // The native name of `target`: a 32-bit view of a 64-bit machine keeps
    // it under Wow6432Node.
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    const bool redirected =
        view == KEY_WOW64_32KEY || (view == 0 && (sizeof(void*) == 4 && wow64 != FALSE));
    std::string native = target;
    if (redirected && native.compare(0, 9, "SOFTWARE\\") == 0) {
        native.insert(9, "Wow6432Node\\");
    }
    const std::string full = "\\Registry\\Machine\\" + native;
    const std::wstring wide(full.begin(), full.end());
    unique_hkey link;
    return root == HKEY_LOCAL_MACHINE &&
           RegCreateKeyExA(root, path.c_str(), 0, nullptr,
                           REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK, KEY_ALL_ACCESS | view,
                           nullptr, link.put(), nullptr) == ERROR_SUCCESS &&
           RegSetValueExW(link.get(), L"SymbolicLinkValue", 0, REG_LINK,
                          reinterpret_cast<const BYTE*>(wide.c_str()),
                          static_cast<DWORD>(wide.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool RemoveLink(HKEY root, const std::string& path, REGSAM view) {
    using DeleteKey = LONG(WINAPI*)(HANDLE);
    auto deleteKey = reinterpret_cast<DeleteKey>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey")));
    unique_hkey link;
    return deleteKey != nullptr &&
           RegOpenKeyExA(root, path.c_str(), REG_OPTION_OPEN_LINK, DELETE | view, link.put()) ==
               ERROR_SUCCESS &&
           deleteKey(link.get()) == 0;
}

bool SetKeySddl(HKEY root, const std::string& path, const std::string& sddl, REGSAM view) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return false;
    }
    unique_hkey key;
    if (!Open(root, path, READ_CONTROL | WRITE_DAC | WRITE_OWNER, view, key)) {
        LocalFree(descriptor);
        return false;
    }
    // Windows leaves the owner as it was when only the DACL is set; Wine
    // puts another in its place (the token's primary group), which would
    // make a key others own. So the owner is set again, to the one in the
    // SDDL or the one the key had.
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    PSECURITY_DESCRIPTOR current = nullptr;
    bool ok = GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) != FALSE;
    if (ok && owner == nullptr) {
        ok = GetSecurityInfo(key.get(), SE_REGISTRY_KEY, OWNER_SECURITY_INFORMATION, &owner,
                             nullptr, nullptr, nullptr, &current) == ERROR_SUCCESS;
    }
    BOOL present = FALSE;
    PACL dacl = nullptr;
    ok = ok && GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) &&
         SetSecurityInfo(key.get(), SE_REGISTRY_KEY,
                         OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                             ((GetSddlControl(descriptor) & SE_DACL_PROTECTED) != 0
                                  ? PROTECTED_DACL_SECURITY_INFORMATION
                                  : UNPROTECTED_DACL_SECURITY_INFORMATION),
                         owner, nullptr, present ? dacl : nullptr, nullptr) == ERROR_SUCCESS;
    LocalFree(current);
    LocalFree(descriptor);
    return ok;
}

ScopedTree::ScopedTree(HKEY root, std::string path, REGSAM view)
    : root_(root), path_(std::move(path)), view_(view) {
    // A key that could not be removed is found by the run's final check of
    // the test roots.
    (void)DeleteTree(root_, path_, view_);
}

ScopedTree::~ScopedTree() {
    (void)DeleteTree(root_, path_, view_);
}

void RemoveDeployRecord() {
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        (void)DeleteTree(HKEY_LOCAL_MACHINE, suitefacts::kDeployRecord, view);
        // Only when empty: the keys above may hold something else.
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, suitefacts::kSettingsV7, view, 0);
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, suitefacts::kSettingsTop, view, 0);
    }
}

ScopedDeployRecord::ScopedDeployRecord() {
    RemoveDeployRecord();
}

ScopedDeployRecord::~ScopedDeployRecord() {
    RemoveDeployRecord();
}

ScopedKeyLink::ScopedKeyLink(HKEY root, std::string path, const std::string& target, REGSAM view)
    : root_(root), path_(std::move(path)), view_(view) {
    made_ = MakeLink(root_, path_, target, view_);
}

ScopedKeyLink::~ScopedKeyLink() {
    if (made_ && !RemoveLink(root_, path_, view_)) {
        fprintf(stderr, "test registry link not removed: %s\n", path_.c_str());
    }
}

}  // namespace testreg
