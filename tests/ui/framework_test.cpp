// The parts of the dialog framework where a fault would stay hidden behind
// the dialogs: message formatting, string loading, message-map lookup, and
// the launcher's Help command.
#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "app/ondrel_app.h"
#include "framework/cstring.h"
#include "framework/message_map.h"
#include "framework/win_app.h"
#include "tests/support/files.h"
#include "tests/ui/ui_support.h"
#include "ui/resource.h"

namespace {

TEST(CStringFormatMessage, InsertsNumberedArgumentsWithTheirType) {
    struct Case {
        const char* format;
        int value;
        const char* expected;
    };
    const Case cases[] = {
        {"Ejecutar automaticamente en %1!d! segundos", 3, "Ejecutar automaticamente en 3 segundos"},
        {"Ejecutar automaticamente en %1!d! segundos", 0, "Ejecutar automaticamente en 0 segundos"},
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
    ON_BN_CLICKED(20, &BaseTarget::OnBaseTwentyClicked){
        WM_COMMAND, 0, 30, 39, AfxSig_vv, static_cast<AFX_PMSG>(&BaseTarget::OnBaseRange)},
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

// The system's help viewer, as the system's help call finds it: a window of
// the viewer's class, which is handed the command and the file to open. This
// one only records what it was handed.
class HelpViewer {
public:
    struct Request {
        WORD command;
        std::string file;
    };

    HelpViewer() {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = &HelpViewer::Receive;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kClass;
        registered_ = RegisterClassA(&windowClass) != 0;
        window_ = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
        requests_ = &requests;
    }
    ~HelpViewer() {
        requests_ = nullptr;
        if (window_ != nullptr) {
            DestroyWindow(window_);
        }
        if (registered_) {
            UnregisterClassA(kClass, GetModuleHandleA(nullptr));
        }
    }
    HelpViewer(const HelpViewer&) = delete;
    HelpViewer& operator=(const HelpViewer&) = delete;

    bool ok() const { return window_ != nullptr; }
    std::vector<Request> requests;

private:
    static constexpr const char* kClass = "MS_WINHELP";

    // What the help call hands over: a size, the command, its data, and
    // where in the block the file's name lies.
#pragma pack(push, 1)
    struct Handed {
        WORD size;
        WORD command;
        LONG data;
        LONG reserved;
        WORD fileOffset;
        WORD dataOffset;
    };
#pragma pack(pop)

    static LRESULT CALLBACK Receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (message != WM_COPYDATA || requests_ == nullptr || copy == nullptr ||
            copy->cbData < sizeof(Handed)) {
            return DefWindowProcA(window, message, wParam, lParam);
        }
        const char* bytes = static_cast<const char*>(copy->lpData);
        Handed handed;
        memcpy(&handed, bytes, sizeof(handed));
        std::string file;
        if (handed.fileOffset >= sizeof(Handed) && handed.fileOffset < copy->cbData) {
            file.assign(bytes + handed.fileOffset,
                        strnlen(bytes + handed.fileOffset, copy->cbData - handed.fileOffset));
        }
        requests_->push_back({handed.command, file});
        return TRUE;
    }

    static std::vector<Request>* requests_;
    bool registered_ = false;
    HWND window_ = nullptr;
};

std::vector<HelpViewer::Request>* HelpViewer::requests_ = nullptr;

// The program's help file: its own path with ".hlp" for its extension.
std::string HelpFileOfThisProgram() {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, sizeof(path));
    std::string help = path;
    return help.substr(0, help.find_last_of('.')) + ".hlp";
}

// The launcher's Help command reaches the framework's help: with a help file
// beside the program, the help viewer is asked to open it at its contents.
TEST(MessageMap, TheLaunchersHelpCommandOpensItsHelpFileWhenThereIsOne) {
    HelpViewer viewer;
    ASSERT_TRUE(viewer.ok());
    COndrel6EXEApp& app = uitest::LauncherApp();

    // The command is the application's even without a file, but then asks
    // the viewer for nothing.
    EXPECT_TRUE(app.OnCmdMsg(ID_HELP, 0));
    EXPECT_TRUE(viewer.requests.empty());

    testfs::ScopedFile help(HelpFileOfThisProgram(), "help");
    ASSERT_TRUE(help.ok());
    EXPECT_TRUE(app.OnCmdMsg(ID_HELP, 0));
    ASSERT_EQ(1u, viewer.requests.size());
    EXPECT_EQ(HELP_FINDER, viewer.requests[0].command);
    EXPECT_EQ(help.path(), viewer.requests[0].file);

    // A notification of another code from a control of that id is not it.
    EXPECT_FALSE(app.OnCmdMsg(ID_HELP, LBN_DBLCLK));
    EXPECT_EQ(1u, viewer.requests.size());
}

}  // namespace
