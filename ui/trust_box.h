#pragma once
// The box that tells a user why the launcher did not repair a profile with
// an administrator's rights: others than administrators may change the
// suite, or the profile's ZWCAD folder.

#include "common/admin_only.h"

// Shows the box for `why` once per path in a process: a chooser that
// prepares every profile names each folder one time.
void ShowOthersMayChangeBox(const ChangeRefusal& why);
