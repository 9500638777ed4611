#pragma once
// Checks shared by the end-to-end tests, with messages that say what the
// launcher left behind instead.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/e2e/deploy_run.h"
#include "tests/support/e2e/suite.h"

namespace e2e {

// The value is a REG_SZ whose text equals `text` (ASCII case ignored when
// asked: Windows paths).
::testing::AssertionResult HoldsText(HKEY root, const std::string& path, const std::string& name,
                                     const std::string& text, REGSAM view = 0,
                                     bool ignoreCase = false);
// The value is a REG_DWORD holding `number`.
::testing::AssertionResult HoldsDword(HKEY root, const std::string& path, const std::string& name,
                                      DWORD number, REGSAM view = 0);

// The stub was started as the shell starts a program with "open" and no
// parameters: its own path, nothing after it, in the current folder of the
// launcher that started it.
::testing::AssertionResult StartedByShellOpen(const StubStart& start, const Profile& profile,
                                              const std::string& launcherDir);

// The runtime files and the CAD's configuration file, as dotnet\ holds them,
// lie in the profile's folder.
::testing::AssertionResult HoldsRuntimeFiles(const Profile& profile);

// The launcher ended by itself within `timeoutMs` without showing a
// window: all a user sees of a silent start.
::testing::AssertionResult EndedWithoutAWindow(LauncherRun& run, DWORD timeoutMs = 20000);
// A silent start happened: the launcher ended without a window and with exit
// code 0, and the profile's ZWCAD was started once, as the shell's "open"
// starts it, in `workDir`.
::testing::AssertionResult StartedSilently(LauncherRun& run, const Profile& profile,
                                           const std::string& workDir);

// The tool's standard output has a line for the profile: its name, a colon.
::testing::AssertionResult HasLineFor(const DeployResult& run, const Profile& profile);

// The command-line tail of `commandLine`: what follows the program's name.
std::string TailOf(const std::string& commandLine);

// The chooser, recognised by its caption and its list of profiles.
[[nodiscard]] bool IsChooser(HWND window);

}  // namespace e2e
