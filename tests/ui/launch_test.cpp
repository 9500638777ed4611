// Launching a profile: the choice saved under the roots in force, the launch
// marker under the "Config" keys, and the CAD started through the shell.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "settings/config_roots.h"
#include "settings/launcher_settings.h"
#include "tests/support/case_names.h"
#include "tests/support/launcher_log.h"
#include "tests/support/suite_facts.h"
#include "tests/ui/ui_support.h"

namespace {

using suitefacts::kChoiceV6;
using suitefacts::kChoiceV7;

struct LaunchCase {
    const char* label;
    const char* rootsBefore;  // both roots point here when Launch is called
    const char* choiceKey;    // where the choice must land
    bool programPresent;
};

class Launching : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(Launching, SavesTheChoiceThenMarksThenStarts) {
    const LaunchCase& c = GetParam();
    uitest::ChooserWorld world;
    cad_t& record = world.AddProfile("Perfil", true);
    if (!c.programPresent) {
        ASSERT_TRUE(DeleteFileA(record.exePath));
    }
    // A repair requested earlier is not Launch's to clear.
    ASSERT_TRUE(testreg::SetDword(HKEY_CURRENT_USER, c.choiceKey, "Reparar", 1));
    g_configRoot = c.rootsBefore;
    g_configDefRoot = c.rootsBefore;

    record.Launch();

    EXPECT_STREQ(kRootV7Config, g_configRoot);
    EXPECT_STREQ(kRootV7ConfigDef, g_configDefRoot);
    EXPECT_EQ(record.name, testreg::Get(HKEY_CURRENT_USER, c.choiceKey, "CAD").Text());
    EXPECT_EQ(1u, testreg::Get(HKEY_CURRENT_USER, c.choiceKey, "Reparar").Dword());
    EXPECT_FALSE(
        testreg::Get(HKEY_CURRENT_USER, std::string(kRootV7Config) + "\\ZW2018", "CAD").exists)
        << "the choice was saved after the roots moved";
    EXPECT_EQ(1u, testreg::Get(HKEY_CURRENT_USER, std::string(kRootV7Config) + "\\General",
                               "LanzadorOndrel6")
                      .Dword());

    std::vector<std::string> starts = world.StartsOf(record, c.programPresent ? 20000 : 1000);
    if (c.programPresent) {
        ASSERT_EQ(1u, starts.size());
        // Started with no arguments of its own.
        std::string commandLine = starts[0].substr(0, starts[0].find('|'));
        std::string path = record.exePath;
        EXPECT_TRUE(commandLine == path || commandLine == "\"" + path + "\"" ||
                    commandLine == "\"" + path + "\" " || commandLine == path + " ")
            << commandLine;
    } else {
        EXPECT_TRUE(starts.empty());
    }

    // The log says what the shell answered, and only that.
    const std::string quoted = "\"" + std::string(record.name) + "\": " + record.exePath;
    std::vector<std::string> said;
    for (const std::string& text : testlog::TextsOf(GetCurrentProcessId())) {
        if (text.rfind("started ", 0) == 0 || text.rfind("could not start ", 0) == 0) {
            said.push_back(text);
        }
    }
    ASSERT_EQ(1u, said.size()) << (said.empty() ? "nothing said" : said[0]);
    if (c.programPresent) {
        EXPECT_EQ("started " + quoted, said[0]);
    } else {
        EXPECT_EQ(0u, said[0].rfind("could not start " + quoted + ": ", 0)) << said[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Launch, Launching,
                         ::testing::Values(LaunchCase{"start_up_roots", kRootV7, kChoiceV7, true},
                                           LaunchCase{"after_a_resumed_repair", kRootV6, kChoiceV6,
                                                      true},
                                           LaunchCase{"program_gone", kRootV7, kChoiceV7, false}),
                         testcase::ByLabel());

}  // namespace
