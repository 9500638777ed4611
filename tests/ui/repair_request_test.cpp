// The command line that hands a repair to the elevated copy: every name a
// profile may have comes back whole, and every other tail that begins with
// the switch is refused rather than read as a name or as an ordinary start.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_names.h"
#include "tests/support/names/ui.h"
#include "ui/repair_request.h"

namespace {

using testcase::operator<<;

struct NameCase {
    const char* label;
    std::string name;
};

class RequestRoundTrip : public ::testing::TestWithParam<NameCase> {};

TEST_P(RequestRoundTrip, GivesTheNameBackWholeFromOneWordOfDigits) {
    const std::string& name = GetParam().name;
    char request[kPrepareRequestCapacity];
    ASSERT_TRUE(FormatPrepareRequest(name.c_str(), request));
    const std::string text = request;
    ASSERT_EQ(0u, text.rfind(kPrepareSwitch, 0)) << text;
    // Nothing a command line gives a meaning to: no blank, quote or backslash.
    EXPECT_EQ(std::string::npos,
              text.find_first_not_of("0123456789ABCDEF", sizeof(kPrepareSwitch) - 1))
        << text;
    EXPECT_EQ(sizeof(kPrepareSwitch) - 1 + 2 * name.size(), text.size());

    for (const std::string& tail : {text, " \t" + text + "  "}) {
        char read[kCadTextCapacity] = "x";
        ASSERT_EQ(RequestKind::Prepare, ReadPrepareRequest(tail.c_str(), read)) << tail;
        EXPECT_EQ(name, read);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, RequestRoundTrip,
    ::testing::Values(NameCase{"Plain", "ZWCAD 2018 [Default]"},
                      NameCase{"QuotesAndBlanks", "ZWCAD 2018 [\"dos\" \"palabras\" ]"},
                      NameCase{"TheSwitchItself", "/preparar:41 /preparar:42"},
                      NameCase{"BackslashesAndPercents", "\\\\servidor\\%PATH%\\\" &| ^"},
                      NameCase{"BytesAboveAscii",
                               "Dise\xF1o t\xE9"
                               "cnico \xFF\x80"},
                      NameCase{"OneByte", "A"},
                      NameCase{"LongestName", std::string(kCadTextCapacity - 1, 'n')}),
    testcase::ByLabel());

TEST(PrepareRequest, FormatsNoRequestForAnEmptyNameOrOneLongerThanAProfilesName) {
    char request[kPrepareRequestCapacity] = "x";
    EXPECT_FALSE(FormatPrepareRequest("", request));
    EXPECT_STREQ("", request);
    EXPECT_FALSE(FormatPrepareRequest(nullptr, request));
    const std::string tooLong(kCadTextCapacity, 'n');
    EXPECT_FALSE(FormatPrepareRequest(tooLong.c_str(), request));
    EXPECT_STREQ("", request);
}

struct TailCase {
    const char* label;
    const char* tail;  // nullptr: no tail at all
    RequestKind kind;
    const char* name;
};

class ReadTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(ReadTail, TellsAnOrdinaryStartARequestAndAnythingElse) {
    const TailCase& c = GetParam();
    char name[kCadTextCapacity] = "left over";
    EXPECT_EQ(c.kind, ReadPrepareRequest(c.tail, name));
    EXPECT_STREQ(c.name, name);
}

const std::string kLongestName(kCadTextCapacity - 1, 'D');
const std::string kLongest = "/preparar:" + std::string(2 * (kCadTextCapacity - 1), '4');
const std::string kTooLong = kLongest + "44";

INSTANTIATE_TEST_SUITE_P(
    Tails, ReadTail,
    ::testing::Values(
        TailCase{"NoTail", nullptr, RequestKind::None, ""},
        TailCase{"EmptyTail", "", RequestKind::None, ""},
        TailCase{"OtherOptions", "--sin-uso \"dos palabras\" 7", RequestKind::None, ""},
        TailCase{"ShorterThanTheSwitch", "/prep", RequestKind::None, ""},
        TailCase{"SwitchLater", "x /preparar:41", RequestKind::None, ""},
        TailCase{"SwitchInCapitals", "/PREPARAR:41", RequestKind::Prepare, "A"},
        TailCase{"LowerCaseDigits", "/preparar:6e", RequestKind::Prepare, "n"},
        TailCase{"NoDigits", "/preparar:", RequestKind::Malformed, ""},
        TailCase{"OddDigits", "/preparar:414", RequestKind::Malformed, ""},
        TailCase{"NotADigit", "/preparar:4G", RequestKind::Malformed, ""},
        TailCase{"ZeroByte", "/preparar:4100", RequestKind::Malformed, ""},
        TailCase{"Quoted", "/preparar:\"41\"", RequestKind::Malformed, ""},
        TailCase{"MoreAfter", "/preparar:41 /preparar:42", RequestKind::Malformed, ""},
        TailCase{"LongestName", kLongest.c_str(), RequestKind::Prepare, kLongestName.c_str()},
        TailCase{"LongerThanAnyName", kTooLong.c_str(), RequestKind::Malformed, ""}),
    testcase::ByLabel());

}  // namespace
