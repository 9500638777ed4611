#pragma once
// The three verbs over the profiles a run was asked about: each says on
// standard output what it did or found, one line per profile, on standard
// error why a profile failed, and adds what bears on the exit code to the
// run's findings.

#include "common/admin_only.h"
#include "deploy/command_line.h"
#include "deploy/exit_code.h"
#include "hosts/cad_t.h"
#include "hosts/vector.h"
#include "prepare/step_failures.h"

void PrepareProfiles(Vector<cad_t>& profiles, RunFindings& findings);
// Prints its lines on standard output only when every profile is ready;
// otherwise nothing there, and the reasons on standard error.
void CheckProfiles(Vector<cad_t>& profiles, RunFindings& findings);
void RemoveFromProfiles(Vector<cad_t>& profiles, RunFindings& findings);

// Says on standard error and in the log that others than administrators may
// change what `why` names, and how to mend it: the suite's when `profile`
// is null, otherwise that profile's ZWCAD folder.
void ReportOthersMayChange(const ChangeRefusal& why, const cad_t* profile);

// What the failed steps of one profile's `verb` mean for the one who runs
// the tool, on standard error, and the same into the run's findings: a
// source or key refused by the rule is exit 6, whatever else failed.
void ReportFailure(const cad_t& profile, const StepFailures& failures, Verb verb,
                   RunFindings& findings);
