// The parts of the dialog framework where a fault would stay hidden behind
// the dialogs: message formatting, string loading, message-map lookup.
#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <string>

#include "app/ondrel_app.h"
#include "framework/cstring.h"
#include "framework/message_map.h"
#include "framework/win_app.h"
#include "ui/resource.h"

namespace {

TEST(CStringFormatMessage, InsertsNumberedArgumentsWithTheirType) {
    struct Case {
        const char* format;
        int value;
        const char* expected;
    };
    const Case cases[] = {
        {"Ejecutar automaticamente en %1!d! segundos", 3,
         "Ejecutar automaticamente en 3 segundos"},
        {"Ejecutar automaticamente en %1!d! segundos", 0,
         "Ejecutar automaticamente en 0 segundos"},
        {"%1!d!", -1, "-1"},
        {"%1!d!", INT_MAX, "2147483647"},
        {"%1!d!", INT_MIN, "-2147483648"},
        {"%1!d! y otra vez %1!d!", 5, "5 y otra vez 5"},
        {"100%% listo en %1!d!", 7, "100% listo en 7"},
    };
    for (const Case& c : cases) {
        CString text;
        text.FormatMessage(c.format, c.value);
        EXPECT_STREQ(c.expected, text.GetString()) << c.format << " with " << c.value;
    }
}

TEST(CStringFormat, FormatsPrintfStyleAndRefusesOverlongResults) {
    CString caption;
    caption.Format("Ondrel%d", 7);
    EXPECT_STREQ("Ondrel7", caption.GetString());

    std::string wide(CString::kMaxLength, 'x');
    CString fits;
    fits.Format("%s", wide.c_str());
    EXPECT_EQ(static_cast<int>(CString::kMaxLength), fits.GetLength());
    CString tooLong = "previo";
    tooLong.Format("%s!", wide.c_str());
    EXPECT_TRUE(tooLong.IsEmpty());
}

TEST(CStringLoadString, LoadsTheAboutItemAndFailsForMissingIds) {
    CString about;
    EXPECT_TRUE(about.LoadString(IDS_ABOUTBOX));
    EXPECT_STREQ("&Acerca de Lanzador de Ondrel...", about.GetString());

    CString missing = "previo";
    EXPECT_FALSE(missing.LoadString(4321));
    EXPECT_TRUE(missing.IsEmpty());
}

// Two command targets whose maps overlap: the derived map is searched first,
// and both the notification code and the id must match.
class BaseTarget : public CCmdTarget {
public:
    std::string last;
    void OnBaseTen() { last = "base ten"; }
    void OnBaseTwentyClicked() { last = "base twenty clicked"; }
    void OnBaseRange() { last = "base range"; }
    DECLARE_MESSAGE_MAP()
};

class DerivedTarget : public BaseTarget {
public:
    void OnDerivedTen() { last = "derived ten"; }
    void OnDerivedTwentyDblClk() { last = "derived twenty double-click"; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseTarget, CCmdTarget)
    ON_COMMAND(10, &BaseTarget::OnBaseTen)
    ON_BN_CLICKED(20, &BaseTarget::OnBaseTwentyClicked)
    {WM_COMMAND, 0, 30, 39, AfxSig_vv, static_cast<AFX_PMSG>(&BaseTarget::OnBaseRange)},
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(DerivedTarget, BaseTarget)
    ON_COMMAND(10, &DerivedTarget::OnDerivedTen)
    ON_LBN_DBLCLK(20, &DerivedTarget::OnDerivedTwentyDblClk)
END_MESSAGE_MAP()

TEST(MessageMap, DerivedEntriesComeFirstAndCodeAndIdMustMatch) {
    struct Case {
        UINT id;
        int code;
        bool handled;
        const char* handler;
    };
    const Case cases[] = {
        {10, 0, true, "derived ten"},
        {20, BN_CLICKED, true, "base twenty clicked"},
        {20, LBN_DBLCLK, true, "derived twenty double-click"},
        {20, LBN_SELCHANGE, false, ""},
        {10, LBN_DBLCLK, false, ""},
        {30, 0, true, "base range"},
        {39, 0, true, "base range"},
        {40, 0, false, ""},
        {11, 0, false, ""},
    };
    for (const Case& c : cases) {
        DerivedTarget target;
        EXPECT_EQ(c.handled, target.OnCmdMsg(c.id, c.code) != FALSE) << c.id << "/" << c.code;
        EXPECT_EQ(c.handler, target.last) << c.id << "/" << c.code;
    }
    BaseTarget base;
    EXPECT_TRUE(base.OnCmdMsg(10, 0));
    EXPECT_EQ("base ten", base.last);
}

TEST(MessageMap, TheApplicationRoutesHelpToTheFrameworksHelp) {
    const AFX_MSGMAP_ENTRY* entry =
        AfxFindMessageEntry(COndrel6EXEApp::GetThisMessageMap(), WM_COMMAND, 0, ID_HELP);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(static_cast<UINT>(AfxSig_vv), entry->nSig);
    EXPECT_TRUE(entry->pfn.pfn_vv == static_cast<AFX_PMSG>(&CWinApp::OnHelp));
}

}  // namespace
