#include "app/startup_log.h"

#include "common/log.h"
#include "common/program_log.h"
#include "hosts/discovery.h"

// Both come from the build: the project's version and the program's name.
#ifndef ONDREL_VERSION_TEXT
#define ONDREL_VERSION_TEXT "(version unknown)"
#endif
#ifndef ONDREL_BUILD_NAME
#define ONDREL_BUILD_NAME "ondrel_launcher"
#endif

void LogLauncherStart() {
    LogProgramStart(ONDREL_BUILD_NAME, ONDREL_VERSION_TEXT);
}

void LogProfilesFound(Vector<cad_t>& installations, int32_t count) {
    if (count == 0) {
        LogLine("no ZWCAD 2018 profile with a ZWCAD.exe found: showing the error box");
        return;
    }
    LogLine("profiles found: %d", static_cast<int>(count));
    for (int32_t i = 0; i < count; ++i) {
        LogProfileFound(installations[i]);
    }
}
