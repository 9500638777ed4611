#pragma once
// Questions about another process's window that only that process can
// answer, asked through the probe library that a message hook loads into it.

#include <windows.h>

#include <string>

namespace e2e {

// For each visible icon control of `window`'s top-level window, one line
// "icon <control id> <kind>", kind being error, warning, information,
// question, application, other or none. Empty when no answer came.
std::string ProbeIcons(HWND window);

}  // namespace e2e
