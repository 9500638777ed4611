#include "common/log_guard.h"

#include <windows.h>

#include <sddl.h>
#include <winternl.h>

#include <cstring>
#include <cwchar>

#include "common/admin_only.h"
#include "common/scoped.h"
#include "common/text.h"

// The system's own listing of a folder, which its headers here do not declare.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE folder, HANDLE event, PVOID apcRoutine,
                                               PVOID apcContext, PIO_STATUS_BLOCK status,
                                               PVOID buffer, ULONG length,
                                               FILE_INFORMATION_CLASS kind, BOOLEAN singleEntry,
                                               PUNICODE_STRING name, BOOLEAN restartScan);

namespace {

// "<path>: <account> <what>" for a refusal of the rule.
void SetRuleProblem(char (&problem)[kLogProblemCapacity], const wchar_t* path,
                    const ChangeRefusal& why) {
    char what[sizeof(why.account) + sizeof(why.what) + 2];
    if (why.account[0] == '\0' || !FormatText(what, sizeof(what), "%s %s", why.account, why.what)) {
        static_cast<void>(CopyText(what, why.what));
    }
    SetLogProblem(problem, why.path[0] != L'\0' ? why.path : path, what);
}

// What is wrong with an object that should be a plain file, or null.
const char* NotPlain(DWORD attributes, DWORD links) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return "is a link";
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return "is a folder";
    }
    return links != 1 ? "has more than one name (a hard link)" : nullptr;
}

// The file's number on its volume, which no other file there has.
bool ReadFileIndex(HANDLE file, LONGLONG& index) {
    FILE_INTERNAL_INFORMATION internal;
    IO_STATUS_BLOCK status = {};
    if (NtQueryInformationFile(file, &status, &internal, sizeof(internal),
                               FileInternalInformation) < 0) {
        return false;
    }
    index = internal.IndexNumber.QuadPart;
    return true;
}

bool CreateProtectedFolder(const wchar_t* folder) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kLogFolderDescriptor, SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return false;
    }
    unique_hlocal owned(descriptor);
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
    return CreateDirectoryW(folder, &attributes) != FALSE;
}

// An existing folder, opened without following a link: no link by its
// path, nor by its handle, and only administrators may change it.
bool OpenCheckedFolder(const wchar_t* folder, unique_hfile& handle,
                       char (&problem)[kLogProblemCapacity]) {
    const DWORD pathAttributes = GetFileAttributesW(folder);
    handle.reset(CreateFileW(
        folder,
        READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    DWORD handleAttributes = 0;
    DWORD links = 0;
    if (pathAttributes == INVALID_FILE_ATTRIBUTES || !handle ||
        !ReadObjectFacts(handle.get(), handleAttributes, links)) {
        SetLogProblem(problem, folder, "cannot be opened to tell who may change it");
        handle.reset();
        return false;
    }
    const DWORD attributes = pathAttributes | handleAttributes;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        SetLogProblem(
            problem, folder,
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? "is a link" : "is no folder");
        handle.reset();
        return false;
    }
    ChangeRefusal why;
    if (!HandleLetsOnlyAdministratorsChange(handle.get(), why)) {
        SetRuleProblem(problem, folder, why);
        handle.reset();
        return false;
    }
    return true;
}

// One name within a folder: no separator, and neither "." nor "..".
bool IsOneName(const wchar_t* name) {
    return name[0] != L'\0' && wcspbrk(name, L"\\/") == nullptr && wcscmp(name, L".") != 0 &&
           wcscmp(name, L"..") != 0;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A stamp as kLogStampFormat writes it at `text`; where the text after it
// starts, or null.
const char* AfterStamp(const char* text, const char* end) {
    const wchar_t* format = kLogStampFormat;
    while (*format != L'\0') {
        if (*format != L'%') {
            if (text == end || *text != static_cast<char>(*format)) {
                return nullptr;
            }
            ++text;
            ++format;
            continue;
        }
        // "%0Nu" or "%lu".
        const bool fixed = format[1] == L'0';
        const ptrdiff_t width = fixed ? format[2] - L'0' : 0;
        format += fixed ? 4 : 3;
        const char* digits = text;
        while (text != end && IsDigit(*text) && (!fixed || text - digits < width)) {
            ++text;
        }
        if (fixed && text - digits != width) {
            return nullptr;
        }
    }
    return text;
}

bool BeginsWith(const char* text, const char* end, const char* start) {
    const size_t length = start != nullptr ? strlen(start) : 0;
    return length > 0 && static_cast<size_t>(end - text) >= length &&
           memcmp(text, start, length) == 0;
}

}  // namespace

void SetLogProblem(char (&problem)[kLogProblemCapacity], const wchar_t* path, const char* what) {
    char shown[MAX_PATH * 2];
    const int length =
        WideCharToMultiByte(CP_ACP, 0, path, -1, shown, sizeof(shown), nullptr, nullptr);
    if (length <= 0 || !FormatText(problem, sizeof(problem), "%s: %s", shown, what)) {
        if (!CopyText(problem, what)) {
            problem[0] = '\0';
        }
    }
}

bool MakeOrCheckLogFolder(const wchar_t* folder, char (&problem)[kLogProblemCapacity]) {
    unique_hfile handle;
    return MakeOrOpenLogFolder(folder, handle, problem);
}

bool MakeOrOpenLogFolder(const wchar_t* folder, unique_hfile& handle,
                         char (&problem)[kLogProblemCapacity]) {
    if (CreateProtectedFolder(folder)) {
        // Made now, and opened as any other: a link someone put in its
        // place in between is refused.
        return OpenCheckedFolder(folder, handle, problem);
    }
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_OWNER) {
        // Only an account that holds Administrators may give it to them.
        SetLogProblem(problem, folder, "cannot be made by an account that is no administrator");
        return false;
    }
    if (error != ERROR_ALREADY_EXISTS) {
        char what[64];
        if (!FormatText(what, sizeof(what), "cannot be made (error %lu)", error)) {
            what[0] = '\0';
        }
        SetLogProblem(problem, folder, what);
        return false;
    }
    return OpenCheckedFolder(folder, handle, problem);
}

bool OpenNamedLogFolder(const wchar_t* folder, unique_hfile& handle,
                        char (&problem)[kLogProblemCapacity]) {
    ChangeRefusal why;
    // Through the process's memory of verdicts: the folders above the log
    // that the suite shares are not read again when the suite is checked.
    if (!OnlyAdministratorsMayChange(folder, ProcessVerdicts(), why)) {
        SetRuleProblem(problem, folder, why);
        return false;
    }
    return OpenCheckedFolder(folder, handle, problem);
}

bool OpenInLogFolder(HANDLE folder, const wchar_t* name, ACCESS_MASK access, InFolder how,
                     unique_hfile& file, DWORD& error) {
    file.reset();
    const size_t length = wcslen(name);
    if (!IsOneName(name) || length * sizeof(wchar_t) > 0xFFFEu) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name);
    text.Length = static_cast<USHORT>(length * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK status = {};
    HANDLE opened = nullptr;
    const NTSTATUS result = NtCreateFile(
        &opened, access | SYNCHRONIZE, &object, &status, nullptr, FILE_ATTRIBUTE_NORMAL,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        how == InFolder::New ? FILE_CREATE : FILE_OPEN,
        FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr,
        0);
    if (result < 0) {
        error = RtlNtStatusToDosError(result);
        return false;
    }
    file.reset(opened);
    return true;
}

bool RenameInLogFolder(HANDLE file, HANDLE folder, const wchar_t* newName, DWORD& error) {
    const size_t nameBytes = wcslen(newName) * sizeof(wchar_t);
    ULONGLONG
    buffer[(sizeof(FILE_RENAME_INFORMATION) + MAX_PATH * sizeof(wchar_t)) / sizeof(ULONGLONG)];
    if (!IsOneName(newName) || nameBytes >= MAX_PATH * sizeof(wchar_t)) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    memset(buffer, 0, sizeof(buffer));
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer);
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = folder;
    rename->FileNameLength = static_cast<ULONG>(nameBytes);
    memcpy(rename->FileName, newName, nameBytes);
    IO_STATUS_BLOCK status = {};
    // The system's own call: the Win32 one refuses a folder to rename
    // within on some systems.
    const NTSTATUS result =
        NtSetInformationFile(file, &status, rename, sizeof(buffer), FileRenameInformation);
    if (result < 0) {
        error = RtlNtStatusToDosError(result);
        return false;
    }
    return true;
}

bool FolderNameIsFile(HANDLE folder, const wchar_t* name, HANDLE file) {
    const size_t length = wcslen(name);
    // A wildcard would make the look-up a search; no file is named so.
    if (!IsOneName(name) || wcspbrk(name, L"*?<>\"") != nullptr ||
        length * sizeof(wchar_t) > 0xFFFEu) {
        return false;
    }
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name);
    text.Length = static_cast<USHORT>(length * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    // Room for the entry and its name.
    ULONGLONG buffer[(sizeof(FILE_ID_FULL_DIR_INFORMATION) + MAX_PATH * sizeof(wchar_t)) /
                     sizeof(ULONGLONG)];
    IO_STATUS_BLOCK status = {};
    // The folder keeps the first name it was asked for and starts each
    // look-up afresh with it: only ever asked for this one name.
    const NTSTATUS listed =
        NtQueryDirectoryFile(folder, nullptr, nullptr, nullptr, &status, buffer, sizeof(buffer),
                             FileIdFullDirectoryInformation, TRUE, &text, TRUE);
    LONGLONG index = 0;
    // None by that name shows as an error, no more files, as it is.
    if (listed < 0 || !ReadFileIndex(file, index)) {
        return false;
    }
    const auto* entry = reinterpret_cast<const FILE_ID_FULL_DIR_INFORMATION*>(buffer);
    return entry->FileNameLength == text.Length &&
           CompareStringOrdinal(entry->FileName, static_cast<int>(length), name,
                                static_cast<int>(length), TRUE) == CSTR_EQUAL &&
           entry->FileId.QuadPart == index;
}

bool IsPlainFile(HANDLE file, const wchar_t* path, const wchar_t* shown,
                 char (&problem)[kLogProblemCapacity]) {
    DWORD attributes = 0;
    DWORD links = 0;
    const DWORD pathAttributes = GetFileAttributesW(path);
    if (GetFileType(file) != FILE_TYPE_DISK || !ReadObjectFacts(file, attributes, links) ||
        pathAttributes == INVALID_FILE_ATTRIBUTES) {
        SetLogProblem(problem, shown, "is no file on a disk");
        return false;
    }
    const char* wrong = NotPlain(attributes | pathAttributes, links);
    if (wrong != nullptr) {
        SetLogProblem(problem, shown, wrong);
        return false;
    }
    return true;
}

bool BeginsAsLog(HANDLE file, const LogFirstLine& firstLine) {
    char head[256];
    DWORD got = 0;
    LARGE_INTEGER start = {};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) ||
        !ReadFile(file, head, sizeof(head), &got, nullptr)) {
        return false;
    }
    const char* end = head + got;
    const size_t markLength = sizeof(kLogByteOrderMark) - 1;
    if (got < markLength || memcmp(head, kLogByteOrderMark, markLength) != 0) {
        return false;
    }
    const char* text = AfterStamp(head + markLength, end);
    return text != nullptr &&
           (BeginsWith(text, end, firstLine.mark) || BeginsWith(text, end, firstLine.olderMark));
}
