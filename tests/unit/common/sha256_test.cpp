// The digest by which the suite knows its own copies: the published
// SHA-256 values, whole and fed in pieces that straddle the 64-byte blocks
// and the padding's edge.
#include <gtest/gtest.h>

#include <string>

#include "common/sha256.h"
#include "tests/support/case_names.h"

namespace {

using testcase::operator<<;

std::string DigestOf(const std::string& bytes, size_t piece) {
    Sha256 sum;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        sum.Add(bytes.data() + at, bytes.size() - at < piece ? bytes.size() - at : piece);
    }
    char text[kDigestTextCapacity];
    sum.Finish(text);
    return text;
}

struct DigestCase {
    const char* label;
    std::string bytes;
    const char* digest;
};

const DigestCase kDigestCases[] = {
    {"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    // 56 bytes: the length no longer fits the first block's end.
    {"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"MillionA", std::string(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

class Sha256Digest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(Sha256Digest, MatchesThePublishedValueHoweverItIsFed) {
    const DigestCase& c = GetParam();
    for (size_t piece : {static_cast<size_t>(1), static_cast<size_t>(63), static_cast<size_t>(64),
                         static_cast<size_t>(65), c.bytes.size() + 1}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(c.digest, DigestOf(c.bytes, piece));
    }
}

INSTANTIATE_TEST_SUITE_P(Published, Sha256Digest, ::testing::ValuesIn(kDigestCases),
                         testcase::ByLabel());

}  // namespace
