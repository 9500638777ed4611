#pragma once
// The machine most deployment tests start from: the profiles "Default" and
// "Ondrel", whose keys only administrators may write, as on a managed
// machine; and the two views of it a run must leave as they were.

#include <string>

#include "tests/support/e2e/deploy_run.h"
#include "tests/support/e2e/suite.h"

namespace e2e {

class TwoManagedProfiles {
protected:
    // False when some part of the machine could not be made.
    [[nodiscard]] bool Lay() {
        first_ = suite_.AddProfile("Default");
        second_ = suite_.AddProfile("Ondrel");
        return suite_.LockForAdministrators(first_) && suite_.LockForAdministrators(second_) &&
               suite_.ok();
    }

    // Every ZWCAD 2018 profile of the machine, as text.
    std::string Registry() const {
        return RegistrySnapshot(HKEY_LOCAL_MACHINE, suitefacts::kReleaseKey);
    }
    // Every profile's ZWCAD folder, as text.
    std::string Cad() const { return FolderSnapshot(suite_.root() + "\\cad"); }

    Suite suite_;
    Profile first_;
    Profile second_;
};

}  // namespace e2e
