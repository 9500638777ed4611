// The deployment tool's exit code when a run meets several problems at
// once: the most serious names it, in the documented order 2, 6, 4, 3, 5,
// 1618, 1, and 0 only when nothing was found. Every combination of the
// seven findings is looked at.
#include <gtest/gtest.h>

#include "deploy/exit_code.h"
#include "tests/support/suite_facts.h"

namespace {

// The findings of combination `bits`, bit i standing for the i-th most
// serious finding.
RunFindings Findings(unsigned bits) {
    RunFindings findings;
    findings.badCommandLine = (bits & 1u) != 0;
    findings.othersMayChange = (bits & 2u) != 0;
    findings.suiteIncomplete = (bits & 4u) != 0;
    findings.profileMissing = (bits & 8u) != 0;
    findings.accessDenied = (bits & 16u) != 0;
    findings.fileInUse = (bits & 32u) != 0;
    findings.failed = (bits & 64u) != 0;
    return findings;
}

TEST(ExitCode, TheMostSeriousFindingNamesTheCode) {
    // The documented codes, most serious first, as the facts give them.
    const unsigned long byRank[] = {
        suitefacts::kDeployBadCommandLine,  suitefacts::kDeployOthersMayChange,
        suitefacts::kDeploySuiteIncomplete, suitefacts::kDeployNoProfile,
        suitefacts::kDeployAccessDenied,    suitefacts::kDeployFileInUse,
        suitefacts::kDeployFailed,
    };
    for (unsigned bits = 0; bits < 128; ++bits) {
        unsigned long expected = suitefacts::kDeployDone;
        for (int rank = 6; rank >= 0; --rank) {
            if ((bits & (1u << rank)) != 0) {
                expected = byRank[rank];
            }
        }
        EXPECT_EQ(expected, static_cast<unsigned long>(ExitCodeFor(Findings(bits))))
            << "findings 0x" << std::hex << bits;
    }
}

// The pairs that matter most to a deployment system, spelt out.
TEST(ExitCode, NoRetryIsAskedForWhatARetryCannotMend) {
    RunFindings deniedAndInUse;
    deniedAndInUse.accessDenied = true;
    deniedAndInUse.fileInUse = true;
    EXPECT_EQ(suitefacts::kDeployAccessDenied,
              static_cast<unsigned long>(ExitCodeFor(deniedAndInUse)));
    RunFindings inUseAndFailed;
    inUseAndFailed.fileInUse = true;
    inUseAndFailed.failed = true;
    EXPECT_EQ(suitefacts::kDeployFileInUse,
              static_cast<unsigned long>(ExitCodeFor(inUseAndFailed)));
}

// A suite others may change is refused before its completeness matters.
TEST(ExitCode, OthersMayChangeOutranksAnIncompleteSuite) {
    RunFindings untrustedAndIncomplete;
    untrustedAndIncomplete.othersMayChange = true;
    untrustedAndIncomplete.suiteIncomplete = true;
    untrustedAndIncomplete.accessDenied = true;
    EXPECT_EQ(suitefacts::kDeployOthersMayChange,
              static_cast<unsigned long>(ExitCodeFor(untrustedAndIncomplete)));
}

}  // namespace
