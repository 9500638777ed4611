#pragma once
// One run of the deployment tool, from its arguments to its exit code.

// `argc` arguments after the program's name. Never shows a window, never
// reads standard input.
[[nodiscard]] int RunDeployTool(int argc, const char* const* argv);
