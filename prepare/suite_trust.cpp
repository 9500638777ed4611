#include "prepare/suite_trust.h"

#include <windows.h>

#include "common/log.h"
#include "common/paths.h"
#include "common/registry.h"
#include "common/scoped.h"
#include "common/suite_files.h"
#include "common/suite_names.h"
#include "common/text.h"
#include "prepare/file_sync.h"
#include "prepare/preparation.h"
#include "prepare/step_failures.h"

namespace {

bool ReadPrivileged() {
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(administrators);
    BOOL member = FALSE;
    if (CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
        CheckTokenMembership(nullptr, administrators, &member) && member) {
        return true;
    }
    unique_handle token;
    BYTE user[SECURITY_MAX_SID_SIZE];
    return OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()) &&
           ReadTokenUser(token.get(), user) && IsWellKnownSid(user, WinLocalSystemSid) != FALSE;
}

// One object named, not the folders above: a refusal of it stands for the
// rest of the process, as a path's does.
bool StandingObjectPasses(const wchar_t* path, bool oneName, ChangeRefusal& why) {
    if (ProcessVerdicts().Recall(path, why)) {
        return false;
    }
    const bool passes = oneName ? ObjectWithOneNameLetsOnlyAdministratorsChange(path, why)
                                : ObjectLetsOnlyAdministratorsChange(path, why);
    if (!passes) {
        ProcessVerdicts().Remember(why);
    }
    return passes;
}

bool StandingObjectPasses(const char* path, bool oneName, ChangeRefusal& why) {
    wchar_t wide[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide, MAX_PATH) <= 0) {
        return ObjectLetsOnlyAdministratorsChange(path, why);  // refuses what it cannot read
    }
    return StandingObjectPasses(wide, oneName, why);
}

// One of the suite's files: it, not the folders above, which are checked
// whole once; and it must have one name.
bool SuiteFilePasses(const char* path, ChangeRefusal& why) {
    return StandingObjectPasses(path, true, why);
}

// A runtime folder and the files a preparation takes from it.
bool RuntimeFolderPasses(const char* runtimeFolder, bool withHostConfig, ChangeRefusal& why) {
    char joined[kPathCapacity];
    char folder[kPathCapacity];
    // Named as the folder it is, not through "bin\..".
    const DWORD length = SuiteSourceFolder(runtimeFolder, joined)
                             ? GetFullPathNameA(joined, kPathCapacity, folder, nullptr)
                             : 0;
    if (length == 0 || length >= kPathCapacity) {
        return true;  // too long to be used at all: the preparation refuses it
    }
    if (!StandingObjectPasses(folder, false, why)) {
        return false;
    }
    // The host's configuration comes from kRuntimeFolder, the one folder
    // that is asked for it.
    PreparedFile files[kPreparedFileCapacity];
    const size_t count = PreparedFiles(runtimeFolder, withHostConfig, files);
    for (size_t i = 0; i < count; ++i) {
        char path[kPathCapacity];
        if (FileInFolder(folder, files[i].name, path) && !SuiteFilePasses(path, why)) {
            return false;
        }
    }
    return true;
}

RefusalNotice g_notice = nullptr;
PrivilegedWriteCheck* g_check = nullptr;

}  // namespace

void LogRefusal(const ChangeRefusal& why) {
    char text[kLogLineCapacity];
    if (DescribeRefusal(why, text, sizeof(text))) {
        LogLine("  only administrators may change what a privileged preparation uses, but %s",
                text);
    }
}

bool ProcessIsPrivileged() {
    static const bool privileged = ReadPrivileged();
    return privileged;
}

namespace {

bool SuiteIsOutOfOthersReach(ChangeRefusal& why) {
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        why = ChangeRefusal();
        why.kind = RefusalKind::Unreadable;
        static_cast<void>(CopyText(why.what, "is a program path too long to check"));
        return false;
    }
    if (!OnlyAdministratorsMayChange(program, ProcessVerdicts(), why) ||
        !StandingObjectPasses(program, true, why)) {
        return false;
    }
    char folder[kPathCapacity];
    char module[kPathCapacity];
    if (GetModuleDir(folder) &&
        ModuleFilePath(folder, kMenuModuleName, kMenuModuleExtension, module) &&
        !SuiteFilePasses(module, why)) {
        return false;
    }
    return RuntimeFolderPasses(kRuntimeFolder, true, why) &&
           RuntimeFolderPasses(kOlderRuntimeFolder, false, why);
}

// ZWCAD.exe and each file a preparation writes over, where it is there:
// code every user's ZWCAD runs.
bool CadFilesPass(const cad_t& profile, ChangeRefusal& why) {
    // ZWCAD's own first: the program and its configuration.
    const char* names[kPreparedFileCapacity + 1] = {"ZWCAD.exe"};
    size_t count = 1;
    for (bool hostConfig : {true, false}) {
        for (const SuiteFile& file : kSuiteFiles) {
            if (file.hostConfig == hostConfig) {
                names[count++] = file.name;
            }
        }
    }
    for (size_t i = 0; i < count; ++i) {
        char path[kPathCapacity];
        if (FileInFolder(profile.location, names[i], path) &&
            !StandingObjectPasses(path, false, why)) {
            return false;
        }
    }
    return true;
}

}  // namespace

namespace {
// The release key read and judged, without what passed before; `present`
// says whether there was one to judge.
bool ReleaseKeyCheck(int32_t release, ChangeRefusal& why, bool& present);
}  // namespace

bool SuiteLetsOnlyAdministratorsChange(ChangeRefusal& why) {
    // What passed stays so: only administrators could have changed it since.
    static bool passed = false;
    passed = passed || SuiteIsOutOfOthersReach(why);
    return passed;
}

bool CadFolderLetsOnlyAdministratorsChange(const cad_t& profile, ChangeRefusal& why) {
    return ReceivingFolderLetsOnlyAdministratorsChange(profile.location, why) &&
           CadFilesPass(profile, why);
}

bool PrivilegedPreparationMayUse(const cad_t& profile, ChangeRefusal& why) {
    return SuiteLetsOnlyAdministratorsChange(why) &&
           CadFolderLetsOnlyAdministratorsChange(profile, why) &&
           ProfileKeysLetOnlyAdministratorsChange(profile, why);
}

bool KeyMayBeUsed(HKEY key, const char* path) {
    if (!ProcessIsPrivileged()) {
        return true;
    }
    wchar_t name[MAX_PATH];
    ChangeRefusal why;
    if (!FormatWideKeyName(path, name)) {
        why.kind = RefusalKind::Unreadable;
        static_cast<void>(CopyText(why.what, "is a key name too long to check"));
    } else if (KeyLetsOnlyAdministratorsChange(key, name, why)) {
        return true;
    }
    UseRefused(why);
    return false;
}

bool ReleaseKeyLetsOnlyAdministratorsChange(int32_t release, ChangeRefusal& why) {
    // What passed stays so, as for the suite: only administrators could
    // have changed it since. One release is asked of in a run.
    static int32_t passed = 0;
    if (passed != 0 && passed == release) {
        return true;
    }
    bool present = false;
    if (!ReleaseKeyCheck(release, why, present)) {
        return false;
    }
    passed = present ? release : passed;
    return true;
}

namespace {

bool ReleaseKeyCheck(int32_t release, ChangeRefusal& why, bool& present) {
    present = false;
    char path[kPathCapacity];
    wchar_t name[MAX_PATH];
    why = ChangeRefusal();
    unique_hkey key;
    if (!FormatText(path, sizeof(path), ONDREL_CAD_RELEASE_KEY_FORMAT, static_cast<int>(release)) ||
        !FormatWideKeyName(path, name)) {
        why.kind = RefusalKind::Unreadable;
        return false;
    }
    if (!OpenHeldOrItself(path, KEY_READ, key)) {
        // No release key, no profile: nothing of it is used.
        return !ProcessVerdicts().Recall(name, why);
    }
    present = true;
    return KeyLetsOnlyAdministratorsChange(key.get(), name, why);
}

}  // namespace

bool FormatWideKeyName(const char* path, wchar_t (&name)[MAX_PATH]) {
    char text[kPathCapacity * 2];
    return FormatText(text, sizeof(text), "HKLM\\%s", path) &&
           MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, name, MAX_PATH) > 0;
}

bool DescribeRefusal(const ChangeRefusal& why, char* out, size_t capacity) {
    char path[MAX_PATH * 2];
    if (WideCharToMultiByte(CP_ACP, 0, why.path, -1, path, sizeof(path), nullptr, nullptr) <= 0) {
        path[0] = '\0';
    }
    if (why.account[0] != '\0') {
        return FormatText(out, capacity, "%s: %s %s", path, why.account, why.what);
    }
    return FormatText(out, capacity, "%s %s", path, why.what);
}

void SetRefusalNotice(RefusalNotice notice) {
    g_notice = notice;
}

PrivilegedWriteCheck::PrivilegedWriteCheck(const cad_t& profile)
    : profile_(profile), previous_(g_check) {
    g_check = this;
}

PrivilegedWriteCheck::~PrivilegedWriteCheck() {
    g_check = previous_;
}

bool PrivilegedWriteCheck::Allows() {
    if (verdict_ != Verdict::Unknown) {
        return verdict_ == Verdict::Allowed;
    }
    ChangeRefusal why;
    const bool allowed = !ProcessIsPrivileged() || PrivilegedPreparationMayUse(profile_, why);
    verdict_ = allowed ? Verdict::Allowed : Verdict::Refused;
    if (!allowed) {
        LogRefusal(why);
        LogLine("  nothing written for \"%s\"", profile_.name);
        if (g_notice != nullptr) {
            g_notice(why);
        }
    }
    return allowed;
}

bool PrivilegedWriteMayGo() {
    return g_check == nullptr || g_check->Allows();
}

bool SourceMayBeCopied(HANDLE source) {
    if (!ProcessIsPrivileged()) {
        return true;
    }
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    return GetFileInformationByHandleEx(source, FileBasicInfo, &basic, sizeof(basic)) &&
           GetFileInformationByHandleEx(source, FileStandardInfo, &standard, sizeof(standard)) &&
           (basic.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ==
               0 &&
           standard.NumberOfLinks == 1;
}
