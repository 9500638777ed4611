#pragma once
// The diagnostic log of the suite's programs, for administrators who need to
// know why a run went the way it did. Each start of the launcher appends a few lines
// to lanzador.log in "Brassel\Ondrel v7" under the local application data
// folder of the user it runs as (%LOCALAPPDATA%). The file is UTF-8 with a
// byte-order mark; every line starts with the local time and the process id,
// so the lines of an unelevated start and of its elevated restart can be
// told apart.
//
// lanzador.log never grows past kLogLimit: a line that would take it past
// moves it to lanzador.log.1 first, replacing the one kept from before.
//
// The file is opened with the first line and kept open, shared with other
// launchers and with readers, until LogClose: opening a file costs many
// times what appending a line does, and a start writes a dozen lines.
//
// No line reports failure: a log that cannot be written (no folder, no
// rights, the file held by another program) costs its lines and changes
// nothing else the program does. Only choosing another log says whether it
// can be used.

#include <cstdarg>
#include <cstddef>

#include "common/log_guard.h"

constexpr unsigned long kLogLimit = 256 * 1024;
// Longest text of one line, before its time stamp; longer ones are cut and
// end in kLogCutMark, so a cut line is never mistaken for a whole one.
constexpr size_t kLogLineCapacity = 1024;
constexpr char kLogCutMark[] = " [...]";

// printf-style, texts in the ANSI code page as the rest of the launcher
// holds them. Control characters in the result (a line break in a profile's
// name) are written as '?': one call is one line.
void LogLine(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// LogLine for a caller that takes the arguments itself.
void LogLineArgs(const char* format, va_list args);

// The same line, followed by ": ", the system's description of the Windows
// error `error` in the system's language, and " (error N)".
void LogError(unsigned long error, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// `label` followed by a text in UTF-16, for names that the ANSI code page
// may not hold (the launcher's own folder).
void LogWideText(const char* label, const wchar_t* text);

// Another program of the suite keeps its log elsewhere: from now on this
// process's lines go to <baseFolder>\Brassel\Ondrel v7\<fileName> (both
// folders made when missing), or to the file `path` itself (its folder is
// not made), in the same format and with the same rotation (<file>.1).
// Without a call, the launcher's lanzador.log. False when the path does
// not fit; the lines are then dropped.
[[nodiscard]] bool LogToProductFolder(const wchar_t* baseFolder, const wchar_t* fileName);
[[nodiscard]] bool LogToFile(const wchar_t* path);

// The same two places for a program that writes its log with privileges
// (the deployment tool, run as SYSTEM), guarded against being led to
// another file:
// - in the product folder, both folders are made so that only
//   administrators may change them, and used, when they exist, only when
//   that holds already; the file and its ".1" are each absent or a plain
//   file with one name;
// - a file given whole is used only when it is absent, or is a log of
//   this program (its first line tells: `firstLine`) and a plain file with
//   one name, and its ".1" likewise.
// Nothing is followed through a link; a full log is turned over only when
// both names still hold what they should, and within its own folder. Every
// new file starts with the line of `firstLine.mark`. The log is opened at
// once; false when it cannot be used, with LogProblem saying why, and no
// line of this process is written then.
[[nodiscard]] bool LogToGuardedFolder(const wchar_t* baseFolder, const wchar_t* fileName,
                                      const LogFirstLine& firstLine);
[[nodiscard]] bool LogToGuardedFile(const wchar_t* path, const LogFirstLine& firstLine);

// Why this process's guarded log is not, or no longer, written, in one
// line; "" while it is (and for the launcher's own log).
const char* LogProblem();

// Closes the log file that this process holds open; a later line opens it
// again, and tries again to turn over a full log that could not be turned
// over before (until then, the lines that found it so were dropped). The
// start's LogScope calls it when the start is over.
void LogClose();

// Holds the log open for one scope and closes it when the scope ends, on
// every path out of it.
class LogScope {
public:
    LogScope() = default;
    ~LogScope() { LogClose(); }
    LogScope(const LogScope&) = delete;
    LogScope& operator=(const LogScope&) = delete;
};
