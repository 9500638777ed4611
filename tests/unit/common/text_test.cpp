// The text helpers every layer writes into fixed buffers with: a text that
// does not fit is refused and the buffer left as it was, never cut (but by
// the one copy that says it cuts).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/text.h"

namespace {

TEST(TextHelpers, CopyAppendAndFormatReportWhatDoesNotFit) {
    char buffer[6] = "old";
    EXPECT_FALSE(CopyText(buffer, "123456"));
    EXPECT_STREQ("old", buffer);
    EXPECT_TRUE(CopyText(buffer, "12345"));
    EXPECT_STREQ("12345", buffer);

    char appended[6] = "ab";
    EXPECT_TRUE(AppendText(appended, "cde"));
    EXPECT_FALSE(AppendText(appended, "f"));
    EXPECT_STREQ("abcde", appended);

    char formatted[8];
    EXPECT_TRUE(FormatText(formatted, sizeof(formatted), "v%d", 2018));
    EXPECT_STREQ("v2018", formatted);
    EXPECT_FALSE(FormatText(formatted, sizeof(formatted), "version%d", 7));
    EXPECT_STREQ("", formatted);
}

TEST(TextHelpers, CopyBytesStopsAtTheLengthReadOrAZero) {
    char out[8];
    const char bytes[] = {'a', 'b', 'c', 'd'};
    EXPECT_TRUE(CopyBytesAsText(out, sizeof(out), bytes, 3));
    EXPECT_STREQ("abc", out);
    EXPECT_TRUE(CopyBytesAsText(out, sizeof(out), "xy\0z", 4));
    EXPECT_STREQ("xy", out);
    // Eight bytes without a zero leave no room for the terminator.
    EXPECT_FALSE(CopyBytesAsText(out, sizeof(out), "12345678", 8));
}

// The refusing and the cutting copy read a text the same way, up to its
// first zero byte or its length, and part only where it does not fit: the
// refusing one leaves the buffer as it was, the cutting one cuts.
struct BoundedCopyCase {
    const char* label;
    std::string bytes;  // zeros included
    size_t length;      // how many of them the copy may look at
    const char* taken;  // what the cutting copy leaves in a 6-byte buffer
    bool whole;         // the text fitted: both copies say so and agree
};

TEST(TextHelpers, TheRefusingAndTheCuttingCopyDifferOnlyInWhatDoesNotFit) {
    const BoundedCopyCase cases[] = {
        {"fits with room", "abc", 3, "abc", true},
        {"fills the buffer exactly", "abcde", 5, "abcde", true},
        {"one character too many", "abcdef", 6, "abcde", false},
        {"far too long", "abcdefghijkl", 12, "abcde", false},
        {"ends at a zero within the length", std::string("ab\0cdefgh", 9), 9, "ab", true},
        {"ends at the length before any zero", "abcdefgh", 2, "ab", true},
        {"nothing to look at", "abc", 0, "", true},
        {"a zero just where the terminator goes", std::string("abcde\0f", 7), 7, "abcde", true},
    };
    for (const BoundedCopyCase& c : cases) {
        SCOPED_TRACE(c.label);
        char refused[6] = "old";
        EXPECT_EQ(c.whole, CopyBytesAsText(refused, sizeof(refused), c.bytes.data(), c.length));
        EXPECT_STREQ(c.whole ? c.taken : "old", refused);
        char cut[6] = "old";
        EXPECT_EQ(c.whole, CopyTextCut(cut, c.bytes.data(), c.length));
        EXPECT_STREQ(c.taken, cut);
    }
    // No room even for a terminator: neither copy writes anything.
    char untouched[2] = "x";
    EXPECT_FALSE(CopyBytesAsText(untouched, 0, "abc", 3));
    EXPECT_FALSE(CopyTextCut(untouched, 0, "abc", 3));
    EXPECT_STREQ("x", untouched);
}

TEST(TextHelpers, EqualsIgnoringCaseFoldsOnlyAsciiLetters) {
    EXPECT_TRUE(EqualsIgnoringCase("ZWCAD 2018 [Default]", "zwcad 2018 [DEFAULT]"));
    EXPECT_FALSE(EqualsIgnoringCase("abc", "abcd"));
    EXPECT_FALSE(EqualsIgnoringCase("abc", "ab"));
    EXPECT_TRUE(EqualsIgnoringCase("", ""));
    // '[' and '{' differ by the same 0x20 as a letter's cases, yet are not letters.
    EXPECT_FALSE(EqualsIgnoringCase("[", "{"));
    EXPECT_FALSE(EqualsIgnoringCase("\xC1", "\xE1"));
}

TEST(TextToInt, ConvertsAsAtoiWithinTheGivenLength) {
    struct Case {
        std::string text;
        size_t length;
        int32_t expected;
    };
    const Case cases[] = {
        {"12", 2, 12},
        {"abc", 3, 0},
        {"", 0, 0},
        {" \t\n+7", 5, 7},
        {"-0012x", 6, -12},
        {"- 5", 3, 0},
        {"123", 2, 12},
        {std::string("1\0"
                     "23",
                     4),
         4, 1},
        {"2147483647", 10, INT32_MAX},
        {"2147483648", 10, INT32_MAX},
        {"99999999999999999999", 20, INT32_MAX},
        {"-2147483648", 11, INT32_MIN},
        {"-99999999999", 12, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, TextToInt(c.text.data(), c.length));
    }
}

}  // namespace
