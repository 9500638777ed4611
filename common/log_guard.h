#pragma once
// What keeps a log that a privileged program writes from being led to
// another file: its folders are made so that only administrators may
// change them, or used only when that holds already; its files are used
// only when they are plain files with one name, opened without following
// links; and a log named on the command line is written only when it is
// one already (its first line tells).

#include <windows.h>

#include <cstddef>

#include "common/scoped.h"

// Room for why a log is not written: the path and what is wrong with it.
constexpr size_t kLogProblemCapacity = 640;

// How every log file of the suite's programs is written, and how a later
// run knows one: the file starts with the mark that tells editors it is
// UTF-8, and every line with the local time to the millisecond and the
// process id, in this swprintf format (each "%0Nu" N digits, "%lu" a
// number's digits): "2024-05-31 23:59:59.999 [4294967295] ".
constexpr char kLogByteOrderMark[] = "\xEF\xBB\xBF";
constexpr wchar_t kLogStampFormat[] = L"%04u-%02u-%02u %02u:%02u:%02u.%03u [%lu] ";

// How the first line of such a log reads, after its time stamp: `mark`
// begins every new file; `olderMark` (may be null) the files that earlier
// versions made, which began with the program's start.
struct LogFirstLine {
    const char* mark;
    const char* olderMark;
};

// What the log's folders are made with: owner Administrators; SYSTEM and
// Administrators full control, Users read, for the folder and all it will
// hold; nothing inherited from the folder above.
constexpr wchar_t kLogFolderDescriptor[] =
    L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FR;;;BU)";

// `folder`, made when missing with kLogFolderDescriptor; an existing
// one only when it is a folder and no link, by its handle (opened without
// following links) and by its path's attributes, and only administrators
// may change it. False with `problem` saying why.
[[nodiscard]] bool MakeOrCheckLogFolder(const wchar_t* folder,
                                        char (&problem)[kLogProblemCapacity]);

// The same, and the folder opened (without following a link) into
// `handle`, checked by that handle: what the log's files are then opened
// and renamed within.
[[nodiscard]] bool MakeOrOpenLogFolder(const wchar_t* folder, unique_hfile& handle,
                                       char (&problem)[kLogProblemCapacity]);

// The existing folder of a log the command line names: it and every
// folder above it pass the rule (only administrators may change them), it
// is no link, and `handle` receives it, opened without following a link
// and checked by that handle.
[[nodiscard]] bool OpenNamedLogFolder(const wchar_t* folder, unique_hfile& handle,
                                      char (&problem)[kLogProblemCapacity]);

// How a file is opened within a log's folder.
enum class InFolder {
    Existing,  // only when it is there
    New,       // only when it is not
};

// `name` (one name, no folder) within the open `folder`, opened relative
// to that handle, so that nothing that happens to the folder's path leads
// elsewhere, without following a link at the name. False with the
// system's error in `error` (ERROR_FILE_NOT_FOUND when there is none,
// ERROR_ALREADY_EXISTS when a new one is asked for and the name is taken).
[[nodiscard]] bool OpenInLogFolder(HANDLE folder, const wchar_t* name, ACCESS_MASK access,
                                   InFolder how, unique_hfile& file, DWORD& error);

// Renames the open `file` to `newName` within the open `folder`,
// replacing what has that name. False with the system's error in `error`.
[[nodiscard]] bool RenameInLogFolder(HANDLE file, HANDLE folder, const wchar_t* newName,
                                     DWORD& error);

// The entry `name` (one name) of the open `folder` is the open `file`,
// opened within it: the same number on the folder's volume. The entry
// itself is read, a link as a link, without opening what it names: the
// look-up a log makes before each line. The folder must be asked for no
// other name: it keeps the first one it is asked for.
[[nodiscard]] bool FolderNameIsFile(HANDLE folder, const wchar_t* name, HANDLE file);

// `file`, opened as `path` without following links, is a plain file with
// one name: on a disk, no folder, no link by its handle or by its path,
// no second name (a hard link). False with `problem` saying why, of the
// file as `shown`.
[[nodiscard]] bool IsPlainFile(HANDLE file, const wchar_t* path, const wchar_t* shown,
                               char (&problem)[kLogProblemCapacity]);

// `file` (opened for reading) begins as a log of `firstLine`: the UTF-8
// mark, a time stamp "YYYY-MM-DD hh:mm:ss.mmm [process] ", then the mark
// or the older one. Reads from the start of the file.
[[nodiscard]] bool BeginsAsLog(HANDLE file, const LogFirstLine& firstLine);

// `problem` = "<path>: <what>", or `what` alone when the path does not fit.
void SetLogProblem(char (&problem)[kLogProblemCapacity], const wchar_t* path, const char* what);
