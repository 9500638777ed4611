/*
 * Picks a run's exit code: the first table row whose finding was made.
 */
#include "deploy/exit_code.h"

int ExitCodeFor(const RunFindings& findings) {
    for (const ExitCodeMeaning& row : kExitCodes) {
        if (row.finding == nullptr || findings.*row.finding) {
            return row.code;
        }
    }
    return kExitDone;
}
