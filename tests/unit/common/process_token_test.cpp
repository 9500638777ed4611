#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "common/process_token.h"
#include "common/scoped.h"

namespace {

// One class of this process's token, read the long way: the token opened,
// read and closed.
std::vector<BYTE> ReadOpened(TOKEN_INFORMATION_CLASS what) {
    unique_handle token;
    DWORD length = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) {
        return {};
    }
    (void)GetTokenInformation(token.get(), what, nullptr, 0, &length);
    std::vector<BYTE> data(length);
    if (length == 0 || !GetTokenInformation(token.get(), what, data.data(), length, &length)) {
        return {};
    }
    return data;
}

// What the process's own token says, read without opening it, is what the
// opened token says: its user, its groups with their attributes, and its
// elevation type.
TEST(ThisProcessToken, SaysWhatTheOpenedTokenSays) {
    const ProcessToken& token = ThisProcessToken();

    const std::vector<BYTE> user = ReadOpened(TokenUser);
    ASSERT_FALSE(user.empty());
    ASSERT_NE(token.user(), nullptr);
    EXPECT_TRUE(EqualSid(token.user(), reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid));
    // Asked again, the same user.
    EXPECT_EQ(token.user(), token.user());

    const std::vector<BYTE> groups = ReadOpened(TokenGroups);
    ASSERT_FALSE(groups.empty());
    ASSERT_NE(token.groups(), nullptr);
    const auto* opened = reinterpret_cast<const TOKEN_GROUPS*>(groups.data());
    ASSERT_EQ(token.groups()->GroupCount, opened->GroupCount);
    for (DWORD i = 0; i < opened->GroupCount; ++i) {
        EXPECT_TRUE(EqualSid(token.groups()->Groups[i].Sid, opened->Groups[i].Sid)) << i;
        EXPECT_EQ(token.groups()->Groups[i].Attributes, opened->Groups[i].Attributes) << i;
    }

    const std::vector<BYTE> elevation = ReadOpened(TokenElevationType);
    ASSERT_EQ(elevation.size(), sizeof(TOKEN_ELEVATION_TYPE));
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    ASSERT_TRUE(token.elevation(type));
    EXPECT_EQ(type, *reinterpret_cast<const TOKEN_ELEVATION_TYPE*>(elevation.data()));
}

}  // namespace
