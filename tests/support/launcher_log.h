#pragma once
// The launcher's diagnostic log as tests see it: where it lies for the user
// the tests run as, what it holds, and a clean slate around a test.

#include <memory>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace testlog {

// %LOCALAPPDATA%\Brassel\Ondrel v7, and the two files in it.
std::string Folder();
std::string File();      // lanzador.log
std::string KeptFile();  // lanzador.log.1

// The log's bytes after its UTF-8 mark, split into lines without their
// CR LF; empty when there is no log. `bytes` receives the whole file.
std::vector<std::string> Lines(const std::string& path = File());
[[nodiscard]] bool Read(const std::string& path, std::string& bytes);

// The text of a line after its "<date> <time> [<pid>] " stamp; the line
// itself when it has none.
std::string TextOf(const std::string& line);
// The process id in a line's stamp, or 0.
unsigned long ProcessOf(const std::string& line);

// The texts of the lines that process `pid` wrote.
std::vector<std::string> TextsOf(unsigned long pid, const std::string& path = File());

// How the log describes Windows error `error`: the system's own text in the
// system's language, then " (error N)".
std::string ErrorText(unsigned long error);

// What can stand in the log's way, each a fault a user's machine can have.
enum class Obstacle {
    FileForFolder,         // a file where the log's folder goes
    FolderForFile,         // a folder where lanzador.log goes
    HeldByAnotherProgram,  // lanzador.log open in a program that shares only reading
};

// Puts `obstacle` in place. For HeldByAnotherProgram the log first holds
// `logBytes`, and `held` keeps it open until the test resets it.
[[nodiscard]] bool PutInTheWay(Obstacle obstacle, const std::string& logBytes,
                               std::unique_ptr<testfs::HeldOpen>& held);

// Removes the log's folder with all it holds (also a file put in its place)
// when the test starts and again when it ends.
class CleanLog {
public:
    CleanLog();
    ~CleanLog();
    CleanLog(const CleanLog&) = delete;
    CleanLog& operator=(const CleanLog&) = delete;
};

}  // namespace testlog
