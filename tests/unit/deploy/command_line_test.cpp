// The deployment tool's command line as deployment systems and people type
// it: each verb, both spellings of each option in any letter case, and
// every way to get it wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "deploy/command_line.h"

namespace {

struct LineCase {
    const char* label;
    std::vector<const char*> arguments;
    Verb verb;
    const char* profile;  // nullptr: none
    const char* logFile;
    const char* problemArgument;  // the argument a wrong line names, if any
};

std::string Text(const char* text) {
    return text == nullptr ? std::string("(none)") : std::string(text);
}

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.label;
}

class CommandLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTable, ReadsTheVerbAndOptionsOrSaysWhatIsWrong) {
    const LineCase& c = GetParam();
    const CommandLine line =
        ParseCommandLine(static_cast<int>(c.arguments.size()), c.arguments.data());
    EXPECT_EQ(static_cast<int>(c.verb), static_cast<int>(line.verb));
    if (c.verb == Verb::None) {
        EXPECT_NE(nullptr, line.problem) << "a wrong line must say why";
        EXPECT_EQ(Text(c.problemArgument), Text(line.problemArgument));
        return;
    }
    EXPECT_EQ(nullptr, line.problem) << line.problem;
    if (c.verb == Verb::Help) {
        return;
    }
    EXPECT_EQ(Text(c.profile), Text(line.profile));
    EXPECT_EQ(Text(c.logFile), Text(line.logFile));
}

const LineCase kLines[] = {
    {"prepare", {"prepare"}, Verb::Prepare, nullptr, nullptr, nullptr},
    {"check", {"check"}, Verb::Check, nullptr, nullptr, nullptr},
    {"remove", {"remove"}, Verb::Remove, nullptr, nullptr, nullptr},
    {"verb in capitals", {"CHECK"}, Verb::Check, nullptr, nullptr, nullptr},
    {"profile, double dash",
     {"prepare", "--profile", "Default"},
     Verb::Prepare,
     "Default",
     nullptr,
     nullptr},
    {"profile, slash, capitals",
     {"remove", "/PROFILE", "Ondrel"},
     Verb::Remove,
     "Ondrel",
     nullptr,
     nullptr},
    {"log, slash",
     {"check", "/log", "C:\\logs\\d.log"},
     Verb::Check,
     nullptr,
     "C:\\logs\\d.log",
     nullptr},
    {"both options, before the verb",
     {"--Log", "d.log", "--Profile", "Default", "prepare"},
     Verb::Prepare,
     "Default",
     "d.log",
     nullptr},
    {"a value with spaces",
     {"check", "--profile", "Mi perfil"},
     Verb::Check,
     "Mi perfil",
     nullptr,
     nullptr},
    {"help, double dash", {"--help"}, Verb::Help, nullptr, nullptr, nullptr},
    {"help, slash question mark", {"/?"}, Verb::Help, nullptr, nullptr, nullptr},
    {"help, -h", {"-h"}, Verb::Help, nullptr, nullptr, nullptr},
    {"help, -H", {"-H"}, Verb::Help, nullptr, nullptr, nullptr},
    {"help, /help", {"/HELP"}, Verb::Help, nullptr, nullptr, nullptr},
    {"help after a verb", {"prepare", "--help"}, Verb::Help, nullptr, nullptr, nullptr},
    {"help beside a fault", {"--force", "/?"}, Verb::Help, nullptr, nullptr, nullptr},
    {"nothing", {}, Verb::None, nullptr, nullptr, nullptr},
    {"options only", {"--profile", "Default"}, Verb::None, nullptr, nullptr, nullptr},
    {"unknown verb", {"install"}, Verb::None, nullptr, nullptr, "install"},
    {"two verbs", {"prepare", "check"}, Verb::None, nullptr, nullptr, "check"},
    {"the same verb twice", {"check", "check"}, Verb::None, nullptr, nullptr, "check"},
    {"unknown option", {"prepare", "--force"}, Verb::None, nullptr, nullptr, "--force"},
    {"unknown option, slash", {"prepare", "/quiet"}, Verb::None, nullptr, nullptr, "/quiet"},
    {"an option with one dash",
     {"prepare", "-profile", "Default"},
     Verb::None,
     nullptr,
     nullptr,
     "-profile"},
    {"profile without its value",
     {"prepare", "--profile"},
     Verb::None,
     nullptr,
     nullptr,
     "--profile"},
    {"log without its value", {"check", "/log"}, Verb::None, nullptr, nullptr, "/log"},
    {"an empty value", {"check", "--profile", ""}, Verb::None, nullptr, nullptr, "--profile"},
    {"an option for a value",
     {"check", "--profile", "--log", "d.log"},
     Verb::None,
     nullptr,
     nullptr,
     "--profile"},
    {"profile twice",
     {"check", "--profile", "A", "/profile", "B"},
     Verb::None,
     nullptr,
     nullptr,
     "/profile"},
    {"log twice", {"check", "--log", "a", "--LOG", "b"}, Verb::None, nullptr, nullptr, "--LOG"},
    {"a stray value", {"check", "Default"}, Verb::None, nullptr, nullptr, "Default"},
};

INSTANTIATE_TEST_SUITE_P(Lines, CommandLineTable, ::testing::ValuesIn(kLines));

// A wrong line still yields its well-formed log file, so that the run that
// reports it is logged where it was asked to be.
TEST(CommandLine, AWrongLineKeepsAWellFormedLog) {
    const char* arguments[] = {"prepare", "--log", "d.log", "--force"};
    const CommandLine line = ParseCommandLine(4, arguments);
    EXPECT_EQ(static_cast<int>(Verb::None), static_cast<int>(line.verb));
    EXPECT_EQ(std::string("d.log"), Text(line.logFile));
    EXPECT_EQ(std::string("--force"), Text(line.problemArgument));
}

// An option given twice makes the line wrong; the run that says so still
// logs, and into the first file named, as the line was read up to there.
TEST(CommandLine, TheFirstValueOfAnOptionGivenTwiceCounts) {
    struct Case {
        const char* label;
        std::vector<const char*> arguments;
        const char* logFile;
        const char* profile;
    };
    const Case cases[] = {
        {"log twice", {"check", "--log", "a.log", "/LOG", "b.log"}, "a.log", nullptr},
        {"profile twice", {"--profile", "A", "remove", "--profile", "B"}, nullptr, "A"},
        {"both twice",
         {"prepare", "--log", "a.log", "--profile", "A", "--log", "b.log", "--profile", "B"},
         "a.log",
         "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const CommandLine line =
            ParseCommandLine(static_cast<int>(c.arguments.size()), c.arguments.data());
        EXPECT_EQ(static_cast<int>(Verb::None), static_cast<int>(line.verb));
        EXPECT_EQ(std::string("option given twice"), Text(line.problem));
        EXPECT_EQ(Text(c.logFile), Text(line.logFile));
        EXPECT_EQ(Text(c.profile), Text(line.profile));
    }
}

}  // namespace
