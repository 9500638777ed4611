// The deployment tool's entry point: a console program, so that cmd,
// PowerShell and deployment agents wait for it and read its exit code.
#include "common/system_libraries.h"
#include "deploy/deploy_run.h"

int main(int argc, char* argv[]) {
    // Run as SYSTEM from wherever the suite lies: no library by name from
    // the tool's own folder.
    (void)RestrictLibrarySearch();
    return RunDeployTool(argc - 1, argv + 1);
}
