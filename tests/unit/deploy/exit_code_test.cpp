// The deployment tool's exit code when a run meets several problems at
// once: the most serious names it, in the documented order 2, 6, 4, 3, 5,
// 1618, 1, and 0 only when nothing was found. Every combination of the
// seven findings is looked at. The codes' table is what the usage prints
// and what DEPLOY.txt, which packagers copy, must say too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "deploy/command_line.h"
#include "deploy/exit_code.h"
#include "test_paths.h"
#include "tests/support/files.h"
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

// Runs of spaces and line breaks as one space, none at either end: a text
// as it reads, whatever its layout.
std::string Squeezed(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (isspace(static_cast<unsigned char>(c)) == 0) {
            out += c;
        } else if (!out.empty() && out.back() != ' ') {
            out += ' ';
        }
    }
    if (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

// A meaning's opening words, up to its first ',', ':', ';' or '(': what
// every list of the codes must open that code's entry with.
std::string OpeningOf(const char* meaning) {
    const std::string text(meaning);
    return Squeezed(text.substr(0, text.find_first_of(",:;(")));
}

std::vector<int> TableCodes() {
    std::vector<int> codes;
    for (const ExitCodeMeaning& row : kExitCodes) {
        codes.push_back(row.code);
    }
    return codes;
}

struct NoteRow {
    int code;
    std::string meaning;  // squeezed
};

// The rows of the note's table: from the line after its "code  meaning"
// heading to the first empty line, each "  <code>  <meaning>" followed by
// the meaning's indented lines.
std::vector<NoteRow> NoteExitCodes(const std::vector<std::string>& lines) {
    std::vector<NoteRow> rows;
    auto line = std::find(lines.begin(), lines.end(), "  code  meaning");
    for (line = line == lines.end() ? line : line + 1; line != lines.end() && !line->empty();
         ++line) {
        const bool opensRow = line->size() > 2 && line->compare(0, 2, "  ") == 0 &&
                              isdigit(static_cast<unsigned char>((*line)[2])) != 0;
        int code = 0;
        int used = 0;
        if (opensRow && sscanf(line->c_str(), "  %d %n", &code, &used) == 1) {
            rows.push_back({code, Squeezed(line->substr(static_cast<size_t>(used)))});
        } else if (!rows.empty()) {
            rows.back().meaning = Squeezed(rows.back().meaning + " " + *line);
        }
    }
    return rows;
}

// The codes the note names after "in this order:", up to the sentence's end.
std::vector<int> NoteOrder(const std::string& note) {
    std::vector<int> codes;
    const size_t start = note.find("in this order:");
    if (start == std::string::npos) {
        return codes;
    }
    const std::string list = note.substr(start, note.find('.', start) - start);
    for (size_t at = list.find_first_of("0123456789"); at != std::string::npos;
         at = list.find_first_of("0123456789", list.find_first_not_of("0123456789", at))) {
        codes.push_back(atoi(list.c_str() + at));
    }
    return codes;
}

TEST(ExitCode, TheAdministratorsNoteGivesEveryCodeWithItsMeaningInTheToolsOrder) {
    const std::string path = std::string(ONDREL_SOURCE_DIR) + "\\docs\\DEPLOY.txt";
    std::string note;
    ASSERT_TRUE(testfs::ReadFile(path, note)) << path;
    const std::vector<NoteRow> rows = NoteExitCodes(testfs::SplitLines(note));

    std::vector<int> noteCodes;
    for (const NoteRow& row : rows) {
        noteCodes.push_back(row.code);
    }
    std::vector<int> toolCodes = TableCodes();
    std::sort(noteCodes.begin(), noteCodes.end());
    std::sort(toolCodes.begin(), toolCodes.end());
    EXPECT_EQ(toolCodes, noteCodes) << "the codes of the note's table, each once";

    for (const ExitCodeMeaning& code : kExitCodes) {
        SCOPED_TRACE(code.code);
        auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const NoteRow& r) { return r.code == code.code; });
        ASSERT_NE(rows.end(), row);
        EXPECT_EQ(0u, row->meaning.find(OpeningOf(code.meaning)))
            << "the note says \"" << row->meaning << "\"; the tool \"" << code.meaning << "\"";
    }
    EXPECT_EQ(TableCodes(), NoteOrder(note)) << "the note's order of precedence";
}

// Every code with its whole meaning, most serious first, in lines that fit
// a console of 80 columns.
TEST(ExitCode, TheUsageListsEveryCodeWithItsMeaning) {
    testfs::TempDir dir;
    const std::string path = dir / "usage.txt";
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file) << path;
    WriteUsage(file, "ondrel_deploy");
    ASSERT_EQ(0, fclose(file));
    std::string usage;
    ASSERT_TRUE(testfs::ReadFile(path, usage));

    const std::vector<std::string> lines = testfs::SplitLines(usage);
    for (const std::string& line : lines) {
        EXPECT_GE(79u, line.size()) << line;
    }
    const std::string text = Squeezed(usage);
    size_t from = text.find("Exit codes, the most serious first when several apply:");
    ASSERT_NE(std::string::npos, from) << usage;
    for (const ExitCodeMeaning& code : kExitCodes) {
        const std::string entry = std::to_string(code.code) + " " + Squeezed(code.meaning);
        const size_t at = text.find(entry, from);
        EXPECT_NE(std::string::npos, at) << "no \"" << entry << "\" in order in:\n" << usage;
        from = at == std::string::npos ? from : at + entry.size();
    }
}

}  // namespace
