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

std::string Text(const char* text) {
    return text == nullptr ? std::string("(none)") : std::string(text);
}

// The problem with its argument, as standard error gives them.
std::string Told(const CommandLine& line) {
    if (line.problem == nullptr && line.problemArgument == nullptr) {
        return Text(nullptr);
    }
    return Text(line.problem) +
           (line.problemArgument != nullptr ? ": " + std::string(line.problemArgument) : "");
}

CommandLine Parse(const std::vector<const char*>& arguments) {
    return ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

struct LineCase {
    const char* label;
    std::vector<const char*> arguments;
    Verb verb;
    const char* profile;  // nullptr: none
    const char* logFile;
};

class CommandLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTable, ReadsTheVerbAndOptions) {
    const LineCase& c = GetParam();
    const CommandLine line = Parse(c.arguments);
    EXPECT_EQ(c.verb, line.verb);
    EXPECT_EQ(Text(nullptr), Told(line));
    if (c.verb == Verb::Help) {
        return;
    }
    EXPECT_EQ(Text(c.profile), Text(line.profile));
    EXPECT_EQ(Text(c.logFile), Text(line.logFile));
}

const LineCase kLines[] = {
    {"prepare", {"prepare"}, Verb::Prepare, nullptr, nullptr},
    {"check", {"check"}, Verb::Check, nullptr, nullptr},
    {"remove", {"remove"}, Verb::Remove, nullptr, nullptr},
    {"verb in capitals", {"CHECK"}, Verb::Check, nullptr, nullptr},
    {"profile, double dash",
     {"prepare", "--profile", "Default"},
     Verb::Prepare,
     "Default",
     nullptr},
    {"profile, slash, capitals", {"remove", "/PROFILE", "Ondrel"}, Verb::Remove, "Ondrel", nullptr},
    {"log, slash", {"check", "/log", "C:\\logs\\d.log"}, Verb::Check, nullptr, "C:\\logs\\d.log"},
    {"both options, before the verb",
     {"--Log", "d.log", "--Profile", "Default", "prepare"},
     Verb::Prepare,
     "Default",
     "d.log"},
    {"a value with spaces", {"check", "--profile", "Mi perfil"}, Verb::Check, "Mi perfil", nullptr},
    {"help, double dash", {"--help"}, Verb::Help, nullptr, nullptr},
    {"help, slash question mark", {"/?"}, Verb::Help, nullptr, nullptr},
    {"help, -h", {"-h"}, Verb::Help, nullptr, nullptr},
    {"help, -H", {"-H"}, Verb::Help, nullptr, nullptr},
    {"help, /help", {"/HELP"}, Verb::Help, nullptr, nullptr},
    {"help after a verb", {"prepare", "--help"}, Verb::Help, nullptr, nullptr},
    {"help beside a fault", {"--force", "/?"}, Verb::Help, nullptr, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Lines, CommandLineTable, ::testing::ValuesIn(kLines));

struct WrongCase {
    const char* label;
    std::vector<const char*> arguments;
    const char* told;  // "<problem>[: <argument>]"
};

class WrongLineTable : public ::testing::TestWithParam<WrongCase> {};

TEST_P(WrongLineTable, SaysWhatIsWrong) {
    const WrongCase& c = GetParam();
    const CommandLine line = Parse(c.arguments);
    EXPECT_EQ(Verb::None, line.verb);
    EXPECT_EQ(Text(c.told), Told(line));
}

const WrongCase kWrongLines[] = {
    {"nothing", {}, "no verb (prepare, check or remove)"},
    {"options only", {"--profile", "Default"}, "no verb (prepare, check or remove)"},
    {"unknown verb", {"install"}, "unknown argument: install"},
    {"two verbs", {"prepare", "check"}, "more than one verb: check"},
    {"the same verb twice", {"check", "check"}, "more than one verb: check"},
    {"unknown option", {"prepare", "--force"}, "unknown option: --force"},
    {"unknown option, slash", {"prepare", "/quiet"}, "unknown option: /quiet"},
    {"an option with one dash", {"prepare", "-profile", "Default"}, "unknown option: -profile"},
    {"profile without its value", {"prepare", "--profile"}, "option without its value: --profile"},
    {"log without its value", {"check", "/log"}, "option without its value: /log"},
    {"an empty value", {"check", "--profile", ""}, "option without its value: --profile"},
    {"an option for a value",
     {"check", "--profile", "--log", "d.log"},
     "option without its value: --profile"},
    {"profile twice", {"check", "--profile", "A", "/profile", "B"}, "option given twice: /profile"},
    {"log twice", {"check", "--log", "a", "--LOG", "b"}, "option given twice: --LOG"},
    {"a stray value", {"check", "Default"}, "unknown argument: Default"},
};

INSTANTIATE_TEST_SUITE_P(Lines, WrongLineTable, ::testing::ValuesIn(kWrongLines));

// A wrong line still yields its well-formed log file, so that the run that
// reports it is logged where it was asked to be.
TEST(CommandLine, AWrongLineKeepsAWellFormedLog) {
    const char* arguments[] = {"prepare", "--log", "d.log", "--force"};
    const CommandLine line = ParseCommandLine(4, arguments);
    EXPECT_EQ(Verb::None, line.verb);
    EXPECT_EQ(std::string("d.log"), Text(line.logFile));
    EXPECT_EQ("unknown option: --force", Told(line));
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
        const CommandLine line = Parse(c.arguments);
        EXPECT_EQ(Verb::None, line.verb);
        EXPECT_EQ("option given twice", Text(line.problem));
        EXPECT_EQ(Text(c.logFile), Text(line.logFile));
        EXPECT_EQ(Text(c.profile), Text(line.profile));
    }
}

}  // namespace
