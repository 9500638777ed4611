#pragma once
// Finds the profiles of one ZWCAD release in HKEY_LOCAL_MACHINE.

#include <cstdint>

#include "hosts/cad_t.h"
#include "hosts/vector.h"

// Empties `installations` and adds one record for every profile of `release`
// whose "Location" is a whole folder path (from a drive's root or on a
// network share) that holds ZWCAD.exe, in registry order. Reads the
// registry view of the build's own bitness. Returns the number of records.
int32_t EnumerateCadInstallations(Vector<cad_t>& installations, int32_t release);

// One line of the diagnostic log for a profile discovery found: its name,
// folder, key and registry view.
void LogProfileFound(const cad_t& record);
