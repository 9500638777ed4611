#pragma once
// Registry set-up and inspection for tests. Every helper takes an optional
// view flag (KEY_WOW64_32KEY or KEY_WOW64_64KEY) so a test can place keys in
// the registry view it means, whatever the build.

#include <windows.h>

#include <string>
#include <vector>

namespace testreg {

// Deletes the key and everything below it; true when it is gone afterwards.
// Resets the key's DACL first, so a test that locked a key can still clean up.
[[nodiscard]] bool DeleteTree(HKEY root, const std::string& path, REGSAM view = 0);
[[nodiscard]] bool KeyExists(HKEY root, const std::string& path, REGSAM view = 0);
[[nodiscard]] bool CreateKey(HKEY root, const std::string& path, REGSAM view = 0);

[[nodiscard]] bool SetRaw(HKEY root, const std::string& path, const std::string& name, DWORD type,
                          const void* data, DWORD size, REGSAM view = 0);
// A text stored with its terminating zero.
[[nodiscard]] bool SetString(HKEY root, const std::string& path, const std::string& name,
                             const std::string& value, DWORD type = REG_SZ, REGSAM view = 0);
[[nodiscard]] bool SetDword(HKEY root, const std::string& path, const std::string& name,
                            DWORD value, REGSAM view = 0);

struct Value {
    bool exists = false;
    DWORD type = 0;
    std::vector<unsigned char> data;
    // The data as a text without its trailing zero, if any.
    std::string Text() const;
    DWORD Dword() const;
};
Value Get(HKEY root, const std::string& path, const std::string& name, REGSAM view = 0);

// Names of the values held by a key, in registry order.
std::vector<std::string> ValueNames(HKEY root, const std::string& path, REGSAM view = 0);

// A registry link at `path` (under HKEY_LOCAL_MACHINE) that names the key
// `target` in the same view; RemoveLink deletes the link itself.
[[nodiscard]] bool MakeLink(HKEY root, const std::string& path, const std::string& target,
                            REGSAM view = 0);
[[nodiscard]] bool RemoveLink(HKEY root, const std::string& path, REGSAM view = 0);

// A registry link (MakeLink) while alive, the link itself deleted when it
// goes, on every path out of a test.
class ScopedKeyLink {
public:
    ScopedKeyLink(HKEY root, std::string path, const std::string& target, REGSAM view = 0);
    ~ScopedKeyLink();
    ScopedKeyLink(const ScopedKeyLink&) = delete;
    ScopedKeyLink& operator=(const ScopedKeyLink&) = delete;
    [[nodiscard]] bool ok() const { return made_; }

private:
    HKEY root_;
    std::string path_;
    REGSAM view_;
    bool made_ = false;
};

// Applies a security descriptor in SDDL form to an existing key.
[[nodiscard]] bool SetKeySddl(HKEY root, const std::string& path, const std::string& sddl,
                              REGSAM view = 0);

// Gives the key the shape of a real HKLM\SOFTWARE key: administrators and the
// system may write, ordinary users only read.
constexpr const char* kMachineKeySddl =
    "D:P(A;OICI;KA;;;BA)(A;OICI;KA;;;SY)(A;OICI;KR;;;BU)(A;OICI;KA;;;CO)";
// Lets everyone read and nobody write, not even the test process itself.
constexpr const char* kReadOnlySddl = "D:P(A;OICI;KR;;;WD)";

// Deletes a key tree when the test starts and again when it ends.
class ScopedTree {
public:
    ScopedTree(HKEY root, std::string path, REGSAM view = 0);
    ~ScopedTree();
    ScopedTree(const ScopedTree&) = delete;
    ScopedTree& operator=(const ScopedTree&) = delete;

private:
    HKEY root_;
    std::string path_;
    REGSAM view_;
};

// The record of what the suite wrote on the machine (under
// HKLM\Software\Brassel\Ondrel v7\Deployment), in both views, removed at
// construction and at destruction with the keys above it that this leaves
// empty: a test that prepares a profile leaves no record behind.
class ScopedDeployRecord {
public:
    ScopedDeployRecord();
    ~ScopedDeployRecord();
    ScopedDeployRecord(const ScopedDeployRecord&) = delete;
    ScopedDeployRecord& operator=(const ScopedDeployRecord&) = delete;
};

// Removes that record now, as ScopedDeployRecord does.
void RemoveDeployRecord();

}  // namespace testreg
