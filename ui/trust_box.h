#pragma once
// The box that tells a user why the launcher did not repair a profile with
// an administrator's rights: others than administrators may change the
// suite, or the profile's ZWCAD folder.

#include "common/admin_only.h"

// Shows the box for `why`, unless the box this process showed last named
// the same path: a chooser that prepares every profile meets a refused
// folder once for each profile in a row, and names it one time.
void ShowOthersMayChangeBox(const ChangeRefusal& why);
