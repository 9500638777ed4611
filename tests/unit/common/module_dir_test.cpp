// The launcher's folder when its name holds letters the ANSI code page
// cannot hold: the file functions of kind A hand out a stand-in for it that
// names no folder, and GetModuleDir must say so instead of passing it on.
// Each case runs a copy of the probe from such a folder and reads what it
// found out.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/wide_names.h"
#include "test_paths.h"

namespace {

std::wstring ProbeExe() {
    return testwide::Widen(std::string(ONDREL_TEST_BIN_DIR) + "\\tests\\prepare_probe.exe");
}

struct Findings {
    long exitCode = -1;
    std::map<std::string, std::string> values;  // dir, fits, shown
};

class ModuleDirFromFolder : public ::testing::Test {
protected:
    testfs::TempDir report_;
    testfs::TempDir base_;
    testwide::ScopedTree tree_{testwide::Widen(base_.path()) + L"\\tree"};

    // Runs the probe as "<tree>\<folder>\p.exe" and reads its report.
    Findings RunFrom(const std::wstring& folder) {
        Findings findings;
        std::wstring exe = tree_ / folder + L"\\p.exe";
        EXPECT_TRUE(testwide::Copy(ProbeExe(), exe));
        std::string report = report_ / "report.txt";
        (void)testfs::RemoveTree(report);
        testproc::Started run = testproc::StartWide(
            L"\"" + exe + L"\" moduledir \"" + testwide::Widen(report) + L"\"", L"", false);
        DWORD code = 0;
        if (!testproc::WaitAndClose(run, 30000, &code)) {
            return findings;
        }
        findings.exitCode = static_cast<long>(code);
        std::string text;
        EXPECT_TRUE(testfs::ReadFile(report, text)) << "the probe wrote no report";
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            std::string line = text.substr(start, end - start);
            size_t equals = line.find('=');
            if (equals != std::string::npos) {
                findings.values[line.substr(0, equals)] = line.substr(equals + 1);
            }
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return findings;
    }
};

TEST_F(ModuleDirFromFolder, ANameOutsideTheCodePageIsNoFolder) {
    wchar_t letter = testwide::LetterOutsideCodePage();
    ASSERT_NE(0, letter) << "this system's ANSI code page holds every candidate letter";
    std::wstring folder = testwide::FolderNameWith(letter) + L"\\bin";
    Findings found = RunFrom(folder);
    EXPECT_EQ(20, found.exitCode) << "GetModuleDir took the stand-in for the folder";
    EXPECT_EQ("0", found.values["dir"]);
    EXPECT_EQ("0", found.values["fits"]) << "the name is short; only its letters are wrong";
    // Shown with '?' for what cannot be shown, and the rest as it is.
    EXPECT_EQ(testwide::Narrow(tree_.path() + L"\\" + folder), found.values["shown"]);
    EXPECT_NE(std::string::npos, found.values["shown"].find('?'));
}

// Letters outside ASCII that the code page holds are no trouble.
TEST_F(ModuleDirFromFolder, ANameTheCodePageHoldsIsTheFolder) {
    std::wstring folder = L"Ondrel \u00C1vila \u00F1and\u00FA\\bin";
    ASSERT_EQ(std::string::npos, testwide::Narrow(folder).find('?'))
        << "this system's ANSI code page lacks the Spanish letters";
    Findings found = RunFrom(folder);
    EXPECT_EQ(10, found.exitCode);
    EXPECT_EQ("1", found.values["dir"]);
    EXPECT_EQ("1", found.values["fits"]);
    EXPECT_EQ(testwide::Narrow(tree_.path() + L"\\" + folder), found.values["shown"]);
}

// Too long for the 256-byte buffers, yet every letter fits: the other
// reason, told apart for the user.
TEST_F(ModuleDirFromFolder, ATooLongPathIsNoFolderButItsNameFits) {
    std::wstring folder(250 - tree_.path().size(), L'L');
    Findings found = RunFrom(folder);
    EXPECT_EQ(20, found.exitCode);
    EXPECT_EQ("0", found.values["dir"]);
    EXPECT_EQ("1", found.values["fits"]);
    EXPECT_EQ(testwide::Narrow(tree_.path() + L"\\" + folder), found.values["shown"]);
}

}  // namespace
