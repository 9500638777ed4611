#pragma once
// The three verbs over the profiles a run was asked about: each says on
// standard output what it did or found, one line per profile, on standard
// error why a profile failed, and adds what bears on the exit code to the
// run's findings.

#include "deploy/exit_code.h"
#include "hosts/cad_t.h"
#include "hosts/vector.h"

void PrepareProfiles(Vector<cad_t>& profiles, RunFindings& findings);
// Prints its lines on standard output only when every profile is ready;
// otherwise nothing there, and the reasons on standard error.
void CheckProfiles(Vector<cad_t>& profiles, RunFindings& findings);
void RemoveFromProfiles(Vector<cad_t>& profiles, RunFindings& findings);
