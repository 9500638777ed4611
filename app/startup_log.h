#pragma once
// What the diagnostic log says about a start as a whole: which launcher runs,
// from where, as whom and with which rights, and which profiles it found.

#include <cstdint>

#include "hosts/cad_t.h"
#include "hosts/vector.h"

// LogProgramStart with this build's launcher and version.
void LogLauncherStart();

// Every profile discovery found (`count` of them), or that there is none.
void LogProfilesFound(Vector<cad_t>& installations, int32_t count);
