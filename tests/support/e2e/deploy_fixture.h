#pragma once
// The machines the deployment tests start from, as on a managed machine:
// profiles whose keys only administrators may write, and the views of the
// machine that a run must leave as they were.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/e2e/deploy_run.h"
#include "tests/support/e2e/suite.h"

namespace e2e {

class ManagedMachine {
protected:
    // Every ZWCAD 2018 profile of the machine, as text.
    std::string Registry() const {
        return RegistrySnapshot(HKEY_LOCAL_MACHINE, suitefacts::kReleaseKey);
    }
    // Every profile's ZWCAD folder, as text.
    std::string Cad() const { return FolderSnapshot(suite_.root() + "\\cad"); }

    // A run that must end by itself (RunDeploy fails the test on a window).
    DeployResult Deploy(const std::string& arguments,
                        LauncherRun::As as = LauncherRun::As::Administrator) {
        DeployResult run = RunDeploy(suite_, as, arguments);
        EXPECT_TRUE(run.ended) << Describe(run);
        return run;
    }

    Suite suite_;
};

// "Default" and "Ondrel".
class TwoManagedProfiles : public ManagedMachine {
protected:
    // False when some part of the machine could not be made.
    [[nodiscard]] bool Lay() {
        first_ = suite_.AddProfile("Default");
        second_ = suite_.AddProfile("Ondrel");
        return suite_.LockForAdministrators(first_) && suite_.LockForAdministrators(second_) &&
               suite_.ok();
    }

    Profile first_;
    Profile second_;
};

// "Default" alone.
class OneManagedProfile : public ManagedMachine {
protected:
    [[nodiscard]] bool Lay() {
        profile_ = suite_.AddProfile("Default");
        return suite_.LockForAdministrators(profile_) && suite_.ok();
    }
    // The profiles and this one's folder, as text.
    std::string Machine() const { return Registry() + FolderSnapshot(profile_.folder); }

    Profile profile_;
};

}  // namespace e2e
