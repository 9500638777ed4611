#pragma once
// Questions about another process's window that only that process can
// answer, asked through the probe library that message hooks load into it.

#include <windows.h>

#include <string>
#include <vector>

namespace e2e {

// For each visible icon control of `window`'s top-level window, one line
// "icon <control id> <kind>", kind being error, warning, information,
// question, application, other or none. Empty when no answer came.
std::string ProbeIcons(HWND window);

// Full paths of the modules loaded in the process that owns `window`, as
// that process lists them; empty when no answer came.
std::vector<std::string> ProbeModules(HWND window);

// How `window`'s top-level window lies, in the probe's own lines (read by
// ProbeLayout, layout.h); empty when no answer came.
std::string ProbeLayoutLines(HWND window);

// Records, from inside the process that owns `window`, what happens to the
// windows of its thread from now until the object goes, in order, one line
// each:
//   "text <control id> <text>"      a control was given a text
//   "shield <control id> <0|1>"     a button's elevation shield went off or on
//   "command <id> <notification>"   a command was posted to a window
class Watch {
public:
    explicit Watch(HWND window);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    [[nodiscard]] bool ok() const { return sent_ != nullptr && posted_ != nullptr; }
    // What was recorded so far (the process may have ended meanwhile).
    std::vector<std::string> Events() const;

private:
    HMODULE module_ = nullptr;
    HHOOK sent_ = nullptr;
    HHOOK posted_ = nullptr;
    std::string log_;
};

// One call of ShellExecuteExA, as the caller handed it over.
struct ShellCall {
    std::string verb;
    std::string file;
    std::string parameters;
};

// Records, from inside the process that owns `window`, each call its
// program makes to ShellExecuteExA from now on (the probe redirects the
// program's import of it there and forwards every call). The process must
// make no call before ok() says the recording runs. With Elevation::Declined
// a "runas" call is not forwarded but fails as when the user declines the
// elevation prompt (FALSE, ERROR_CANCELLED): Wine shows no prompt to decline.
class ShellRecord {
public:
    enum class Elevation { Forwarded, Declined };
    explicit ShellRecord(HWND window, Elevation elevation = Elevation::Forwarded);
    ~ShellRecord();
    ShellRecord(const ShellRecord&) = delete;
    ShellRecord& operator=(const ShellRecord&) = delete;

    [[nodiscard]] bool ok() const { return ok_; }
    // The calls recorded so far (the process may have ended meanwhile).
    std::vector<ShellCall> Calls() const;

private:
    HMODULE module_ = nullptr;
    HHOOK hook_ = nullptr;
    std::string log_;
    bool ok_ = false;
};

}  // namespace e2e
