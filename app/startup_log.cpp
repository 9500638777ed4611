/*
 * Writes a start's general log lines: the launcher's name and version first, then, after
 * discovery, each profile found or that none was.
 */
#include "app/startup_log.h"

#include "common/log.h"
#include "common/program_log.h"
#include "common/suite_names.h"
#include "hosts/discovery.h"
#include "ondrel_version.h"

void LogLauncherStart() {
    LogProgramStart(ONDREL_LAUNCHER_NAME, ONDREL_FILE_VERSION_TEXT);
}

void LogProfilesFound(Vector<cad_t>& installations, int32_t count) {
    if (count == 0) {
        LogLine("no ZWCAD " ONDREL_CAD_RELEASE_TEXT
                " profile with a ZWCAD.exe found: showing the error box");
        return;
    }
    LogLine("profiles found: %d", static_cast<int>(count));
    // Only `count` bounds the index, so it must not exceed the number of installations held.
    for (int32_t i = 0; i < count; ++i) {
        LogProfileFound(installations[i]);
    }
}
