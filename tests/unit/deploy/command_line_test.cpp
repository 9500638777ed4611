// The deployment tool's command line as deployment systems and people type
// it: each verb, both spellings of each option in any letter case, and
// every way to get it wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "deploy/command_line.h"
#include "tests/support/case_names.h"
#include "tests/support/names/deploy.h"

namespace {

using testcase::operator<<;

struct LineCase {
    const char* label;
    std::vector<const char*> arguments;
    Verb verb;
    const char* profile;  // nullptr: none
    const char* logFile;
    const char* problem;          // what a wrong line is told, if anything
    const char* problemArgument;  // the argument it names, if any
};

// What the tool tells a wrong line on standard error.
const char* const kNoVerb = "no verb (prepare, check or remove)";
const char* const kUnknownArgument = "unknown argument";
const char* const kTwoVerbs = "more than one verb";
const char* const kUnknownOption = "unknown option";
const char* const kNoValue = "option without its value";
const char* const kTwice = "option given twice";

std::string Text(const char* text) {
    return text == nullptr ? std::string("(none)") : std::string(text);
}

class CommandLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTable, ReadsTheVerbAndOptionsOrSaysWhatIsWrong) {
    const LineCase& c = GetParam();
    const CommandLine line =
        ParseCommandLine(static_cast<int>(c.arguments.size()), c.arguments.data());
    EXPECT_EQ(c.verb, line.verb);
    EXPECT_EQ(Text(c.problem), Text(line.problem));
    EXPECT_EQ(Text(c.problemArgument), Text(line.problemArgument));
    if (c.verb == Verb::None || c.verb == Verb::Help) {
        return;
    }
    EXPECT_EQ(Text(c.profile), Text(line.profile));
    EXPECT_EQ(Text(c.logFile), Text(line.logFile));
}

const LineCase kLines[] = {
    {"prepare", {"prepare"}, Verb::Prepare, nullptr, nullptr, nullptr, nullptr},
    {"check", {"check"}, Verb::Check, nullptr, nullptr, nullptr, nullptr},
    {"remove", {"remove"}, Verb::Remove, nullptr, nullptr, nullptr, nullptr},
    {"verb in capitals", {"CHECK"}, Verb::Check, nullptr, nullptr, nullptr, nullptr},
    {"profile, double dash",
     {"prepare", "--profile", "Default"},
     Verb::Prepare,
     "Default",
     nullptr,
     nullptr,
     nullptr},
    {"profile, slash, capitals",
     {"remove", "/PROFILE", "Ondrel"},
     Verb::Remove,
     "Ondrel",
     nullptr,
     nullptr,
     nullptr},
    {"log, slash",
     {"check", "/log", "C:\\logs\\d.log"},
     Verb::Check,
     nullptr,
     "C:\\logs\\d.log",
     nullptr,
     nullptr},
    {"both options, before the verb",
     {"--Log", "d.log", "--Profile", "Default", "prepare"},
     Verb::Prepare,
     "Default",
     "d.log",
     nullptr,
     nullptr},
    {"a value with spaces",
     {"check", "--profile", "Mi perfil"},
     Verb::Check,
     "Mi perfil",
     nullptr,
     nullptr,
     nullptr},
    {"help, double dash", {"--help"}, Verb::Help, nullptr, nullptr, nullptr, nullptr},
    {"help, slash question mark", {"/?"}, Verb::Help, nullptr, nullptr, nullptr, nullptr},
    {"help, -h", {"-h"}, Verb::Help, nullptr, nullptr, nullptr, nullptr},
    {"help, -H", {"-H"}, Verb::Help, nullptr, nullptr, nullptr, nullptr},
    {"help, /help", {"/HELP"}, Verb::Help, nullptr, nullptr, nullptr, nullptr},
    {"help after a verb", {"prepare", "--help"}, Verb::Help, nullptr, nullptr, nullptr, nullptr},
    {"help beside a fault", {"--force", "/?"}, Verb::Help, nullptr, nullptr, nullptr, nullptr},
    {"nothing", {}, Verb::None, nullptr, nullptr, kNoVerb, nullptr},
    {"options only", {"--profile", "Default"}, Verb::None, nullptr, nullptr, kNoVerb, nullptr},
    {"unknown verb", {"install"}, Verb::None, nullptr, nullptr, kUnknownArgument, "install"},
    {"two verbs", {"prepare", "check"}, Verb::None, nullptr, nullptr, kTwoVerbs, "check"},
    {"the same verb twice", {"check", "check"}, Verb::None, nullptr, nullptr, kTwoVerbs, "check"},
    {"unknown option",
     {"prepare", "--force"},
     Verb::None,
     nullptr,
     nullptr,
     kUnknownOption,
     "--force"},
    {"unknown option, slash",
     {"prepare", "/quiet"},
     Verb::None,
     nullptr,
     nullptr,
     kUnknownOption,
     "/quiet"},
    {"an option with one dash",
     {"prepare", "-profile", "Default"},
     Verb::None,
     nullptr,
     nullptr,
     kUnknownOption,
     "-profile"},
    {"profile without its value",
     {"prepare", "--profile"},
     Verb::None,
     nullptr,
     nullptr,
     kNoValue,
     "--profile"},
    {"log without its value", {"check", "/log"}, Verb::None, nullptr, nullptr, kNoValue, "/log"},
    {"an empty value",
     {"check", "--profile", ""},
     Verb::None,
     nullptr,
     nullptr,
     kNoValue,
     "--profile"},
    {"an option for a value",
     {"check", "--profile", "--log", "d.log"},
     Verb::None,
     nullptr,
     nullptr,
     kNoValue,
     "--profile"},
    {"profile twice",
     {"check", "--profile", "A", "/profile", "B"},
     Verb::None,
     nullptr,
     nullptr,
     kTwice,
     "/profile"},
    {"log twice",
     {"check", "--log", "a", "--LOG", "b"},
     Verb::None,
     nullptr,
     nullptr,
     kTwice,
     "--LOG"},
    {"a stray value",
     {"check", "Default"},
     Verb::None,
     nullptr,
     nullptr,
     kUnknownArgument,
     "Default"},
};

INSTANTIATE_TEST_SUITE_P(Lines, CommandLineTable, ::testing::ValuesIn(kLines));

// A wrong line still yields its well-formed log file, so that the run that
// reports it is logged where it was asked to be.
TEST(CommandLine, AWrongLineKeepsAWellFormedLog) {
    const char* arguments[] = {"prepare", "--log", "d.log", "--force"};
    const CommandLine line = ParseCommandLine(4, arguments);
    EXPECT_EQ(Verb::None, line.verb);
    EXPECT_EQ(std::string("d.log"), Text(line.logFile));
    EXPECT_EQ(Text(kUnknownOption), Text(line.problem));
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
        EXPECT_EQ(Verb::None, line.verb);
        EXPECT_EQ(Text(kTwice), Text(line.problem));
        EXPECT_EQ(Text(c.logFile), Text(line.logFile));
        EXPECT_EQ(Text(c.profile), Text(line.profile));
    }
}

}  // namespace
