// The deployment tool's entry point: a console program, so that cmd,
// PowerShell and deployment agents wait for it and read its exit code.
#include "deploy/deploy_run.h"

int main(int argc, char* argv[]) {
    return RunDeployTool(argc - 1, argv + 1);
}
