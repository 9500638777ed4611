#pragma once
// What a program running with an administrator's rights takes from the suite
// and writes into a CAD folder only when only administrators may change it:
// the suite's own files and folders, and the profile's CAD folder. One list
// of those paths and one test of the process's rights, for the launcher and
// the deployment tool alike.

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "common/admin_only.h"
#include "hosts/cad_t.h"

// The process runs with an administrator's rights: its token has
// Administrators enabled, or it is SYSTEM. Read once per process.
[[nodiscard]] bool ProcessIsPrivileged();

// The suite as a privileged preparation takes from it: this program's file
// and its folder with every folder above it, Menu7.dll, "..\dotnet" and
// "..\dotnet1.1" with their runtime files (and the host's configuration).
// A file with more than one name fails too. What is missing passes here:
// whether the suite is whole is another question.
[[nodiscard]] bool SuiteLetsOnlyAdministratorsChange(ChangeRefusal& why);

// The profile's CAD folder (no root, and no inheritable entry that gives
// others rights on the files created in it), every folder above it, the
// root of its drive or share, and ZWCAD.exe and every file a preparation
// writes over that is there already.
[[nodiscard]] bool CadFolderLetsOnlyAdministratorsChange(const cad_t& profile, ChangeRefusal& why);

// What a privileged preparation of `profile` uses, the one composition the
// launcher and the deployment tool both ask: the suite, the CAD folder as
// above, and the profile's keys (ProfileKeysLetOnlyAdministratorsChange).
// A refusal stands for the rest of the process.
[[nodiscard]] bool PrivilegedPreparationMayUse(const cad_t& profile, ChangeRefusal& why);

// The release key HKLM\SOFTWARE\ZWSoft\ZWCAD\<release>, opened itself
// (a link fails): where every profile's Location comes from.
[[nodiscard]] bool ReleaseKeyLetsOnlyAdministratorsChange(int32_t release, ChangeRefusal& why);

// In a privileged process, the key `path` (below HKLM) opened through `key`
// passes KeyLetsOnlyAdministratorsChange; a refusal is logged and noted as
// a step's (StepFailures::refusal). Always true in any other process.
[[nodiscard]] bool KeyMayBeUsed(HKEY key, const char* path);

// "HKLM\<path>", as key refusals name keys.
[[nodiscard]] bool FormatWideKeyName(const char* path, wchar_t (&name)[MAX_PATH]);

// "<path>: <account> <what>" or "<path> <what>", for the log and the console.
[[nodiscard]] bool DescribeRefusal(const ChangeRefusal& why, char* out, size_t capacity);

// The refusal, in one line of the log.
void LogRefusal(const ChangeRefusal& why);

// What a privileged launcher shows when it refuses; the user interface sets
// it. Without one, the refusal goes only into the log.
using RefusalNotice = void (*)(const ChangeRefusal& why);
void SetRefusalNotice(RefusalNotice notice);

// While alive, the steps of one profile's preparation ask PrivilegedWriteMayGo
// before their first write. In a privileged process the first asking checks
// the suite and the profile's CAD folder; a refusal holds for every step
// after it, so nothing at all is written. A process without those rights is
// never checked: what it may write, the system decides.
class PrivilegedWriteCheck {
public:
    explicit PrivilegedWriteCheck(const cad_t& profile);
    ~PrivilegedWriteCheck();
    PrivilegedWriteCheck(const PrivilegedWriteCheck&) = delete;
    PrivilegedWriteCheck& operator=(const PrivilegedWriteCheck&) = delete;

    [[nodiscard]] bool Allows();

private:
    enum class Verdict { Unknown, Allowed, Refused };
    const cad_t& profile_;
    PrivilegedWriteCheck* previous_;
    Verdict verdict_ = Verdict::Unknown;
};

// True when no check is in force or the one in force allows the writes.
[[nodiscard]] bool PrivilegedWriteMayGo();

// A suite's file opened to be copied is taken only when it is a plain file
// with one name, in the deployment tool and in any privileged process.
[[nodiscard]] bool SourceMayBeCopied(HANDLE source);
