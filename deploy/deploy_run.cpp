#include "deploy/deploy_run.h"

#include <windows.h>

#include <cstdio>

#include "deploy/command_line.h"
#include "deploy/exit_code.h"

#ifndef ONDREL_BUILD_NAME
#define ONDREL_BUILD_NAME "ondrel_deploy"
#endif

int RunDeployTool(int argc, const char* const* argv) {
    // No system box for a drive without its medium or a missing DLL: nobody
    // may be there to close it.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const CommandLine line = ParseCommandLine(argc, argv);
    if (line.verb == Verb::Help) {
        WriteUsage(stdout, ONDREL_BUILD_NAME);
        return kExitDone;
    }
    if (line.verb == Verb::None) {
        fprintf(stderr, "%s: %s%s%s\n\n", ONDREL_BUILD_NAME, line.problem,
                line.problemArgument != nullptr ? ": " : "",
                line.problemArgument != nullptr ? line.problemArgument : "");
        WriteUsage(stderr, ONDREL_BUILD_NAME);
        return kExitBadCommandLine;
    }
    return kExitFailed;
}
