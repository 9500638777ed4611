#include "common/log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <utility>

#include "common/log_guard.h"
#include "common/paths.h"
#include "common/scoped.h"
#include "common/suite_names.h"
#include "common/text.h"

namespace {

constexpr wchar_t kVendorFolder[] = L"\\" ONDREL_MAKER_NAME;
constexpr wchar_t kProductFolder[] = L"\\" ONDREL_SUITE_NAME;
constexpr wchar_t kFileName[] = L"lanzador.log";
constexpr wchar_t kKeptSuffix[] = L".1";
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// "2024-05-31 23:59:59.999 [4294967295] " fits with room to spare.
constexpr size_t kStampCapacity = 48;
constexpr size_t kErrorTextCapacity = 512;
// The text, an error's description and its number, the stamp, the cut mark
// and the line's end.
constexpr size_t kWideCapacity = kStampCapacity + kLogLineCapacity + kErrorTextCapacity + 64;
// A UTF-16 unit never takes more than three bytes of UTF-8.
constexpr size_t kUtf8Capacity = sizeof(kLogByteOrderMark) + kWideCapacity * 3;

// Where the log goes, looked up once per process: the later lines of a
// start go where its first went. The file, once open, stays open until
// LogClose or the process's end.
struct LogPlace {
    bool looked = false;
    bool found = false;
    // The folders made when missing, outermost first; none for a file
    // given whole.
    wchar_t vendor[MAX_PATH];   // ...\Brassel
    wchar_t product[MAX_PATH];  // ...\Brassel\Ondrel v7
    bool makeFolders = false;
    wchar_t file[MAX_PATH];  // ...\lanzador.log
    wchar_t kept[MAX_PATH];  // ...\lanzador.log.1
    unique_hfile open;       // lanzador.log, while it is the one of that name
    // A full log that could not be turned over (another program holds it
    // without letting it be renamed, or the kept name is taken). Until
    // LogClose, lines are dropped at once instead of each trying again: a
    // try opens the file and fails a rename, many times a line's cost.
    bool cannotTurn = false;
    // The deployment tool's logs, written with privileges into places
    // others may have prepared: nothing followed through a link, nothing
    // that is not plainly the log written to or renamed.
    bool guarded = false;
    // A guarded log's folder, held open from the check on: its files are
    // opened and renamed within this handle, whatever becomes of the
    // folder's path meanwhile; their names within it.
    unique_hfile folder;
    wchar_t fileName[MAX_PATH];  // deploy.log
    wchar_t keptName[MAX_PATH];  // deploy.log.1
    // An existing file must begin as this log's (a file the command line
    // names); every new file of a guarded log begins with the mark.
    bool mustBeLog = false;
    LogFirstLine firstLine = {nullptr, nullptr};
    // Why a guarded log is not, or no longer, written; "" while it is.
    char problem[kLogProblemCapacity] = "";
};

// "2024-05-31 23:59:59.999 [4294967295] ", the start of every line; its
// length, 0 when it could not be made.
size_t StampText(wchar_t (&stamp)[kStampCapacity]) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    int length =
        swprintf(stamp, kStampCapacity, kLogStampFormat, now.wYear, now.wMonth, now.wDay, now.wHour,
                 now.wMinute, now.wSecond, now.wMilliseconds, GetCurrentProcessId());
    return length > 0 ? static_cast<size_t>(length) : 0;
}

// Appends `text` to `path`; false, with `path` left as garbage the caller
// never uses, when it does not fit.
bool AppendWide(wchar_t (&path)[MAX_PATH], const wchar_t* text) {
    size_t used = wcslen(path);
    size_t length = wcslen(text);
    if (used + length >= MAX_PATH) {
        return false;
    }
    memcpy(path + used, text, (length + 1) * sizeof(wchar_t));
    return true;
}

// The file and the name its full predecessor is kept under.
bool SetFile(LogPlace& place, const wchar_t* file) {
    place.file[0] = L'\0';
    if (!AppendWide(place.file, file)) {
        return false;
    }
    memcpy(place.kept, place.file, sizeof(place.file));
    return AppendWide(place.kept, kKeptSuffix);
}

// <base>\Brassel\Ondrel v7\<fileName>, with both folders made on first use.
bool SetProductPlace(LogPlace& place, const wchar_t* base, const wchar_t* fileName) {
    place.vendor[0] = L'\0';
    if (!AppendWide(place.vendor, base) || !AppendWide(place.vendor, kVendorFolder)) {
        return false;
    }
    memcpy(place.product, place.vendor, sizeof(place.vendor));
    if (!AppendWide(place.product, kProductFolder)) {
        return false;
    }
    wchar_t file[MAX_PATH];
    memcpy(file, place.product, sizeof(place.product));
    place.makeFolders = true;
    return AppendWide(file, L"\\") && AppendWide(file, fileName) && SetFile(place, file);
}

// The launcher's own: lanzador.log under %LOCALAPPDATA%.
bool FindPlace(LogPlace& place) {
    wchar_t base[MAX_PATH];
    return GetLocalAppDataFolder(base) && SetProductPlace(place, base, kFileName);
}

// At namespace scope, made before the program's first line: a place made on
// first use would need the runtime's guard for local statics, whose first use
// sets up the thread library at every start for a program with one thread.
// Never destroyed: a log still open at the process's end is closed by the
// system as the process ends, without a call of the program's own.
alignas(LogPlace) unsigned char g_placeRoom[sizeof(LogPlace)];
LogPlace& g_place = *new (g_placeRoom) LogPlace();

LogPlace& ThePlace() {
    return g_place;
}

LogPlace* Place() {
    LogPlace& place = ThePlace();
    if (!place.looked) {
        place.looked = true;
        place.found = FindPlace(place);
    }
    return place.found ? &place : nullptr;
}

// Points the log somewhere else from now on; the file held open so far, if
// any, is let go.
LogPlace& MovedPlace() {
    LogPlace& place = ThePlace();
    place.open.reset();
    place.cannotTurn = false;
    place.makeFolders = false;
    place.looked = true;
    place.guarded = false;
    place.folder.reset();
    place.mustBeLog = false;
    place.problem[0] = '\0';
    return place;
}

// Opened for appending only: every write lands at the end of the file, also
// when another launcher writes to it at the same moment. Others may read,
// write, rename and delete it meanwhile; programs the launcher starts do
// not inherit it. The folders are made on first use.
bool OpenUnguarded(const LogPlace& place, unique_hfile& file) {
    const DWORD access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    for (int attempt = 0; attempt < 2; ++attempt) {
        file.reset(CreateFileW(place.file, access, kShareAll, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file || GetLastError() != ERROR_PATH_NOT_FOUND || !place.makeFolders) {
            break;
        }
        CreateDirectoryW(place.vendor, nullptr);
        CreateDirectoryW(place.product, nullptr);
    }
    return static_cast<bool>(file);
}

void SetErrorProblem(LogPlace& place, const wchar_t* path, const char* what, DWORD error) {
    char text[96];
    if (!FormatText(text, sizeof(text), "%s (error %lu)", what, error)) {
        text[0] = '\0';
    }
    SetLogProblem(place.problem, path, text);
}

// Where a guarded log's file `name` lies now: in the folder held open, by
// the path the system gives for that handle; `given` when it gives none.
void HeldPath(const LogPlace& place, const wchar_t* name, const wchar_t* given,
              wchar_t (&path)[MAX_PATH]) {
    const DWORD length = GetFinalPathNameByHandleW(place.folder.get(), path, MAX_PATH, 0);
    if (length == 0 || length >= MAX_PATH || !AppendWide(path, L"\\") || !AppendWide(path, name)) {
        path[0] = L'\0';
        static_cast<void>(AppendWide(path, given));
    }
}

// A file of a guarded log, open as `name` in its folder (`given` the path
// it is known by), may be written or renamed: a plain file with one name,
// and one of this log's when that is asked.
bool MayBeUsed(LogPlace& place, HANDLE file, const wchar_t* name, const wchar_t* given,
               bool existed) {
    wchar_t path[MAX_PATH];
    HeldPath(place, name, given, path);
    if (!IsPlainFile(file, path, given, place.problem)) {
        return false;
    }
    if (existed && place.mustBeLog && !BeginsAsLog(file, place.firstLine)) {
        SetLogProblem(place.problem, given, "is no log of this program");
        return false;
    }
    return true;
}

// A new file's first line: the mark that tells editors it is UTF-8, the
// time stamp and the log's own mark, by which a later run knows it.
bool WriteFirstLine(const LogPlace& place, HANDLE file) {
    wchar_t stamp[kStampCapacity];
    const size_t stampLength = StampText(stamp);
    char narrow[kStampCapacity];
    const int length = WideCharToMultiByte(CP_UTF8, 0, stamp, static_cast<int>(stampLength), narrow,
                                           sizeof(narrow) - 1, nullptr, nullptr);
    char line[sizeof(kLogByteOrderMark) + kStampCapacity + kLogLineCapacity];
    if (length <= 0) {
        return false;
    }
    narrow[length] = '\0';
    if (!FormatText(line, sizeof(line), "%s%s%s\r\n", kLogByteOrderMark, narrow,
                    place.firstLine.mark)) {
        return false;
    }
    DWORD written = 0;
    const DWORD total = static_cast<DWORD>(strlen(line));
    return WriteFile(file, line, total, &written, nullptr) && written == total;
}

// The guarded log's file in its folder, opened without following a link:
// the one there, else a new one; `existed` tells which.
bool OpenOrMakeInFolder(LogPlace& place, unique_hfile& file, bool& existed, DWORD& error) {
    const DWORD access = FILE_READ_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES;
    existed = true;
    if (OpenInLogFolder(place.folder.get(), place.fileName, access, InFolder::Existing, file,
                        error)) {
        return true;
    }
    if (error != ERROR_FILE_NOT_FOUND) {
        return false;
    }
    existed = false;
    if (OpenInLogFolder(place.folder.get(), place.fileName, access, InFolder::New, file, error)) {
        return true;
    }
    // Another run made it in between; or the name is a link that leads
    // nowhere, which is opened by no name.
    existed = true;
    return error == ERROR_ALREADY_EXISTS &&
           OpenInLogFolder(place.folder.get(), place.fileName, access, InFolder::Existing, file,
                           error);
}

// Opened within its folder without following a link, and used only when
// it may be; a new file gets its first line.
bool OpenGuarded(LogPlace& place, unique_hfile& file) {
    unique_hfile opened;
    bool existed = false;
    DWORD error = ERROR_SUCCESS;
    if (!OpenOrMakeInFolder(place, opened, existed, error)) {
        SetErrorProblem(place, place.file, "cannot be opened", error);
        return false;
    }
    LARGE_INTEGER size;
    if (!MayBeUsed(place, opened.get(), place.fileName, place.file, existed) ||
        !GetFileSizeEx(opened.get(), &size)) {
        return false;
    }
    if (size.QuadPart == 0 && !WriteFirstLine(place, opened.get())) {
        SetErrorProblem(place, place.file, "cannot be written", GetLastError());
        return false;
    }
    file = std::move(opened);
    return true;
}

bool OpenForAppending(LogPlace& place, unique_hfile& file) {
    return place.guarded ? OpenGuarded(place, file) : OpenUnguarded(place, file);
}

// The file of the guarded log's name in its folder is the very file held
// open (another run that turned the log over has given the name to a new
// one). Asked before every line, of the folder's entry by that name: no
// file opened and closed for it.
bool NameHoldsTheGuardedLog(const LogPlace& place) {
    return FolderNameIsFile(place.folder.get(), place.fileName, place.open.get());
}

// The file held open is still lanzador.log: nobody deleted it, and the file
// of that name is as large as it is (another launcher that turned the log
// over has given the name to a new file). `size` receives its size.
bool StillTheLog(const LogPlace& place, LONGLONG& size) {
    FILE_STANDARD_INFO held;
    if (!GetFileInformationByHandleEx(place.open.get(), FileStandardInfo, &held, sizeof(held)) ||
        held.DeletePending || held.NumberOfLinks == 0) {
        return false;
    }
    size = held.EndOfFile.QuadPart;
    if (place.guarded) {
        return NameHoldsTheGuardedLog(place);
    }
    WIN32_FILE_ATTRIBUTE_DATA named;
    if (!GetFileAttributesExW(place.file, GetFileExInfoStandard, &named)) {
        return false;
    }
    ULARGE_INTEGER namedSize;
    namedSize.LowPart = named.nFileSizeLow;
    namedSize.HighPart = named.nFileSizeHigh;
    return namedSize.QuadPart == static_cast<ULONGLONG>(size);
}

// lanzador.log open in `place`, and its size; opened anew when the one held
// is no longer it.
bool HoldLog(LogPlace& place, LONGLONG& size) {
    if (place.open && StillTheLog(place, size)) {
        return true;
    }
    LARGE_INTEGER opened;
    if (!OpenForAppending(place, place.open) || !GetFileSizeEx(place.open.get(), &opened)) {
        place.open.reset();
        return false;
    }
    size = opened.QuadPart;
    return true;
}

// The kept name of a guarded log in its folder is free, or holds what may
// be replaced: asked at the start and again at each turn, as the name may
// have been given to another file in between.
bool KeptMayGo(LogPlace& place) {
    unique_hfile kept;
    DWORD error = ERROR_SUCCESS;
    if (!OpenInLogFolder(place.folder.get(), place.keptName, FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                         InFolder::Existing, kept, error)) {
        if (error == ERROR_FILE_NOT_FOUND) {
            return true;
        }
        SetErrorProblem(place, place.kept, "cannot be opened", error);
        return false;
    }
    return MayBeUsed(place, kept.get(), place.keptName, place.kept, true);
}

// A guarded log turns over only when the full file and the kept one are
// both what they should be; the rename is of the file checked, never of
// whatever the name holds a moment later, and within the folder held
// open, never along its path.
bool KeepGuardedLog(LogPlace& place) {
    unique_hfile full;
    DWORD error = ERROR_SUCCESS;
    if (!OpenInLogFolder(place.folder.get(), place.fileName,
                         DELETE | FILE_READ_DATA | FILE_READ_ATTRIBUTES, InFolder::Existing, full,
                         error)) {
        return error == ERROR_FILE_NOT_FOUND;
    }
    if (!MayBeUsed(place, full.get(), place.fileName, place.file, true) || !KeptMayGo(place)) {
        return false;
    }
    if (!RenameInLogFolder(full.get(), place.folder.get(), place.keptName, error)) {
        SetErrorProblem(place, place.file, "cannot be turned over", error);
        return false;
    }
    return true;
}

// Keeps the full log as lanzador.log.1. Another launcher that got there
// first has done it already.
bool KeepFullLog(LogPlace& place) {
    place.open.reset();
    if (place.guarded) {
        return KeepGuardedLog(place);
    }
    return MoveFileExW(place.file, place.kept, MOVEFILE_REPLACE_EXISTING) ||
           GetLastError() == ERROR_FILE_NOT_FOUND;
}

void WriteLine(const char* utf8Line, size_t length) {
    LogPlace* place = Place();
    LONGLONG size = 0;
    if (place == nullptr || place->cannotTurn || !HoldLog(*place, size)) {
        return;
    }
    if (size > 0 && size + static_cast<LONGLONG>(length) > kLogLimit) {
        // When the full log cannot be moved aside, the line is dropped: the
        // bound on the file's size comes first.
        if (!KeepFullLog(*place)) {
            place->cannotTurn = true;
            return;
        }
        if (!HoldLog(*place, size)) {
            return;
        }
    }
    // A new file starts with the mark that tells editors it is UTF-8; it
    // goes out in the same write as the first line.
    char buffer[kUtf8Capacity];
    size_t start = size == 0 ? 0 : sizeof(kLogByteOrderMark) - 1;
    memcpy(buffer, kLogByteOrderMark, sizeof(kLogByteOrderMark) - 1);
    memcpy(buffer + sizeof(kLogByteOrderMark) - 1, utf8Line, length);
    DWORD total = static_cast<DWORD>(sizeof(kLogByteOrderMark) - 1 + length - start);
    DWORD written = 0;
    if (!WriteFile(place->open.get(), buffer + start, total, &written, nullptr) && place->guarded &&
        place->problem[0] == '\0') {
        SetErrorProblem(*place, place->file, "cannot be written", GetLastError());
    }
}

// One line being put together in UTF-16. What does not fit is cut, and the
// line then ends in the cut mark; control characters become '?'.
class WideLine {
public:
    void Add(const wchar_t* text) { Add(text, wcslen(text)); }

    void Add(const wchar_t* text, size_t length) {
        for (size_t i = 0; i < length; ++i) {
            if (used_ == kRoom) {
                cut_ = true;
                return;
            }
            text_[used_++] = text[i] < L' ' ? L'?' : text[i];
        }
    }

    // From the ANSI code page; `cut` tells that the text was cut already.
    void AddAnsi(const char* text, bool cut) {
        wchar_t wide[kLogLineCapacity];
        int length = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, kLogLineCapacity);
        if (length > 0) {
            Add(wide, static_cast<size_t>(length - 1));
        }
        cut_ = cut_ || cut || length == 0;
    }

    void MarkCut() { cut_ = true; }

    // The finished line in UTF-8, with its CR LF, into `out`; its length.
    size_t ToUtf8(char (&out)[kUtf8Capacity]) {
        if (cut_) {
            for (const char* mark = kLogCutMark; *mark != '\0'; ++mark) {
                text_[used_++] = static_cast<wchar_t>(*mark);
            }
        }
        text_[used_++] = L'\r';
        text_[used_++] = L'\n';
        int length = WideCharToMultiByte(CP_UTF8, 0, text_, static_cast<int>(used_), out,
                                         static_cast<int>(sizeof(out)), nullptr, nullptr);
        return length > 0 ? static_cast<size_t>(length) : 0;
    }

private:
    // Room for the cut mark and the line's end is always kept.
    static constexpr size_t kRoom = kWideCapacity - sizeof(kLogCutMark) - 2;
    wchar_t text_[kWideCapacity];
    size_t used_ = 0;
    bool cut_ = false;
};

void AddStamp(WideLine& line) {
    wchar_t stamp[kStampCapacity];
    line.Add(stamp, StampText(stamp));
}

void AddFormatted(WideLine& line, const char* format, va_list args) {
    char text[kLogLineCapacity];
    int length = vsnprintf(text, sizeof(text), format, args);
    if (length < 0) {
        line.MarkCut();
        return;
    }
    line.AddAnsi(text, static_cast<size_t>(length) >= sizeof(text));
}

// The system's description of `error`, in the language the system was
// installed in, else in any the system has; one line, no trailing blanks.
void AddErrorText(WideLine& line, unsigned long error) {
    const DWORD flags =
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    wchar_t text[kErrorTextCapacity];
    DWORD length = FormatMessageW(flags, nullptr, error, GetSystemDefaultUILanguage(), text,
                                  kErrorTextCapacity, nullptr);
    if (length == 0) {
        length = FormatMessageW(flags, nullptr, error, 0, text, kErrorTextCapacity, nullptr);
    }
    while (length > 0 &&
           (text[length - 1] == L' ' || text[length - 1] == L'\r' || text[length - 1] == L'\n')) {
        --length;
    }
    line.Add(L": ");
    if (length == 0) {
        line.Add(L"no description from the system");
    } else {
        line.Add(text, length);
    }
    wchar_t number[32];
    int numberLength = swprintf(number, 32, L" (error %lu)", error);
    if (numberLength > 0) {
        line.Add(number, static_cast<size_t>(numberLength));
    }
}

// A line of the log leaves the caller's last error as it found it: logging
// a failure must not change what the code around it sees.
class KeepLastError {
public:
    KeepLastError() : error_(GetLastError()) {}
    ~KeepLastError() { SetLastError(error_); }
    KeepLastError(const KeepLastError&) = delete;
    KeepLastError& operator=(const KeepLastError&) = delete;

private:
    DWORD error_;
};

void Write(WideLine& line) {
    char utf8[kUtf8Capacity];
    size_t length = line.ToUtf8(utf8);
    if (length > 0) {
        WriteLine(utf8, length);
    }
}

// One stamped line of `format` and its arguments, followed by the text of
// `error` when there is one.
void WriteFormatted(const char* format, va_list args, const unsigned long* error) {
    const KeepLastError kept;
    WideLine line;
    AddStamp(line);
    AddFormatted(line, format, args);
    if (error != nullptr) {
        AddErrorText(line, *error);
    }
    Write(line);
}

}  // namespace

void LogLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteFormatted(format, args, nullptr);
    va_end(args);
}

void LogLineArgs(const char* format, va_list args) {
    WriteFormatted(format, args, nullptr);
}

void LogError(unsigned long error, const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteFormatted(format, args, &error);
    va_end(args);
}

void LogWideText(const char* label, const wchar_t* text) {
    const KeepLastError kept;
    WideLine line;
    AddStamp(line);
    line.AddAnsi(label, false);
    line.Add(text);
    Write(line);
}

void LogClose() {
    LogPlace* place = Place();
    if (place != nullptr) {
        place->open.reset();
        place->cannotTurn = false;
    }
}

bool LogToProductFolder(const wchar_t* baseFolder, const wchar_t* fileName) {
    LogPlace& place = MovedPlace();
    place.found = SetProductPlace(place, baseFolder, fileName);
    return place.found;
}

bool LogToFile(const wchar_t* path) {
    LogPlace& place = MovedPlace();
    place.found = SetFile(place, path);
    return place.found;
}

namespace {

// The names of the guarded log's files within its folder, from the full
// path of the file; false when it has none.
bool SetNamesInFolder(LogPlace& place) {
    const wchar_t* name = wcsrchr(place.file, L'\\');
    if (name == nullptr || name[1] == L'\0') {
        return false;
    }
    place.fileName[0] = L'\0';
    place.keptName[0] = L'\0';
    return AppendWide(place.fileName, name + 1) && AppendWide(place.keptName, name + 1) &&
           AppendWide(place.keptName, kKeptSuffix);
}

// The folder of the file named whole: up to its last backslash, the
// root's own kept ("C:\").
bool FolderOfFile(const wchar_t* file, wchar_t (&folder)[MAX_PATH]) {
    const wchar_t* name = wcsrchr(file, L'\\');
    if (name == nullptr) {
        return false;
    }
    size_t length = static_cast<size_t>(name - file);
    if (length == 2 && file[1] == L':') {
        ++length;
    }
    wmemcpy(folder, file, length);
    folder[length] = L'\0';
    return length > 0;
}

// The guarded log's files checked and the log opened now: a run that gets
// no log knows it before its first line.
bool OpenGuardedNow(LogPlace& place, const LogFirstLine& firstLine, bool mustBeLog) {
    place.guarded = true;
    place.mustBeLog = mustBeLog;
    place.firstLine = firstLine;
    place.found = KeptMayGo(place) && OpenGuarded(place, place.open);
    return place.found;
}

}  // namespace

bool LogToGuardedFolder(const wchar_t* baseFolder, const wchar_t* fileName,
                        const LogFirstLine& firstLine) {
    LogPlace& place = MovedPlace();
    if (!SetProductPlace(place, baseFolder, fileName) || !SetNamesInFolder(place)) {
        SetLogProblem(place.problem, baseFolder, "is too long a folder for the log");
        place.found = false;
        return false;
    }
    place.makeFolders = false;
    place.found = MakeOrCheckLogFolder(place.vendor, place.problem) &&
                  MakeOrOpenLogFolder(place.product, place.folder, place.problem) &&
                  OpenGuardedNow(place, firstLine, false);
    return place.found;
}

bool LogToGuardedFile(const wchar_t* path, const LogFirstLine& firstLine) {
    LogPlace& place = MovedPlace();
    wchar_t full[MAX_PATH];
    wchar_t folder[MAX_PATH];
    const DWORD length = GetFullPathNameW(path, MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH || !SetFile(place, full) || !SetNamesInFolder(place) ||
        !FolderOfFile(full, folder)) {
        SetLogProblem(place.problem, path, "is no path this program can use for its log");
        place.found = false;
        return false;
    }
    // No folder is made for a file named whole.
    if (GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES) {
        SetErrorProblem(place, full, "lies in a folder that cannot be found", GetLastError());
        place.found = false;
        return false;
    }
    // The folder and all above it first: only then is its handle one that
    // nobody else can have led elsewhere.
    if (!OpenNamedLogFolder(folder, place.folder, place.problem)) {
        place.found = false;
        return false;
    }
    return OpenGuardedNow(place, firstLine, true);
}

const char* LogProblem() {
    return ThePlace().problem;
}
