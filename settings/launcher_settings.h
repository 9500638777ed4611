#pragma once
// The launcher's own settings: the profile chosen last, the repair flag that
// crosses the elevated restart, and the two markers set at a launch and at a
// resumed repair. All of them are per-user.

#include <cstddef>

#include "hosts/cad_t.h"

// Capacity of the saved-name buffers the callers pass.
constexpr size_t kSavedNameCapacity = 200;

// Copies the saved profile name into `out` (empty when none); a stored text
// longer than `out` holds is cut to fit.
void ReadSavedCad(char (&out)[kSavedNameCapacity]);

// As ReadSavedCad, and consumes the repair flag: returns whether it was set
// and leaves it 0 in the settings.
[[nodiscard]] bool ReadSavedCadAndRepair(char (&out)[kSavedNameCapacity]);

// Stores `cad`'s name as the saved choice and, with `repair`, sets the
// repair flag (which is left alone otherwise).
void SaveSelectedCad(const cad_t& cad, bool repair);

// Points the roots at the version-7 "Config" keys and sets the launch marker.
void MarkLaunched();

// Sets the new-profile marker under the version-6 keys and leaves both roots
// at the version-6 key.
void MarkNewProfile();
