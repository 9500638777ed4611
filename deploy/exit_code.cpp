#include "deploy/exit_code.h"

int ExitCodeFor(const RunFindings& findings) {
    if (findings.badCommandLine) {
        return kExitBadCommandLine;
    }
    if (findings.othersMayChange) {
        return kExitOthersMayChange;
    }
    if (findings.suiteIncomplete) {
        return kExitSuiteIncomplete;
    }
    if (findings.profileMissing) {
        return kExitNoProfile;
    }
    if (findings.accessDenied) {
        return kExitAccessDenied;
    }
    if (findings.fileInUse) {
        return kExitFileInUse;
    }
    return findings.failed ? kExitFailed : kExitDone;
}
