#pragma once
// Message maps in the framework's idiom: each class lists the messages it
// handles in a static table, chained to its base class's table, and one
// lookup walks the chain. Each entry records its handler's shape and keeps
// the handler in the union member of that shape, so handlers are called back
// exactly as they were declared.

#include <windows.h>

#include <cstddef>

struct AFX_MSGMAP;

// Commands, and every handler, go through the command target.
class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Runs the handler of command `id` with notification `code`; false when
    // this target's map has none.
    virtual BOOL OnCmdMsg(UINT id, int code);

    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

typedef void (CCmdTarget::*AFX_PMSG)();

// The handler shapes the launcher uses.
enum AfxSig : UINT {
    AfxSig_end = 0,
    AfxSig_vv,   // void ()                     commands, WM_PAINT
    AfxSig_vwl,  // void (UINT, LPARAM)         WM_SYSCOMMAND
    AfxSig_vt,   // void (UINT_PTR)             WM_TIMER
    AfxSig_hv,   // HCURSOR ()                  WM_QUERYDRAGICON
    AfxSig_lwl,  // LRESULT (WPARAM, LPARAM)    any message, through ON_MESSAGE
};

// A handler of one of the shapes above; the entry's nSig says which member
// holds it.
union AfxHandler {
    constexpr AfxHandler(std::nullptr_t) : pfn_vv(nullptr) {}
    constexpr AfxHandler(AFX_PMSG f) : pfn_vv(f) {}
    constexpr AfxHandler(void (CCmdTarget::*f)(UINT, LPARAM)) : pfn_vwl(f) {}
    constexpr AfxHandler(void (CCmdTarget::*f)(UINT_PTR)) : pfn_vt(f) {}
    constexpr AfxHandler(HCURSOR (CCmdTarget::*f)()) : pfn_hv(f) {}
    constexpr AfxHandler(LRESULT (CCmdTarget::*f)(WPARAM, LPARAM)) : pfn_lwl(f) {}

    AFX_PMSG pfn_vv;
    void (CCmdTarget::*pfn_vwl)(UINT, LPARAM);
    void (CCmdTarget::*pfn_vt)(UINT_PTR);
    HCURSOR (CCmdTarget::*pfn_hv)();
    LRESULT (CCmdTarget::*pfn_lwl)(WPARAM, LPARAM);
};

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // window message (WM_COMMAND for commands and notifications)
    UINT nCode;     // notification code, 0 for plain commands
    UINT nID;       // control or command id, 0 for window messages
    UINT nLastID;   // last id of a range; equal to nID otherwise
    UINT nSig;      // an AfxSig
    AfxHandler pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// First entry for (message, code, id) in `map` or the maps of its bases.
const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* map, UINT message, UINT code,
                                            UINT id);

// The tables these macros open and close are not code the formatter can
// follow: it would break them apart.
// clang-format off
#define DECLARE_MESSAGE_MAP()                           \
public:                                                 \
    static const AFX_MSGMAP* GetThisMessageMap();       \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                  \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                           \
        using ThisClass [[maybe_unused]] = theClass;                            \
        using TheBaseClass = baseClass;                                         \
        static const AFX_MSGMAP_ENTRY messageEntries[] = {

#define END_MESSAGE_MAP()                                                       \
        {0, 0, 0, 0, AfxSig_end, nullptr}};                                     \
        static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, \
                                              &messageEntries[0]};              \
        return &messageMap;                                                     \
    }

// Marks a message handler in a class declaration; handlers are ordinary
// non-virtual members reached through the message map.
#define afx_msg

#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), AfxSig_vv, \
     static_cast<AFX_PMSG>(memberFxn)},

// A notification `code` sent by control `id` through WM_COMMAND.
#define ON_CONTROL(code, id, memberFxn)                                        \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
     AfxSig_vv, static_cast<AFX_PMSG>(memberFxn)},

#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)

// A window message whose handler has the given shape (a member of CWnd or a
// class derived from it); the shape is checked when the map is compiled.
#define AFX_WND_ENTRY(message, sig, shape, memberFxn)             \
    {static_cast<UINT>(message), 0, 0, 0, static_cast<UINT>(sig), \
     static_cast<shape>(memberFxn)},

#define ON_WM_SYSCOMMAND() \
    AFX_WND_ENTRY(WM_SYSCOMMAND, AfxSig_vwl, void (CCmdTarget::*)(UINT, LPARAM), \
                  &ThisClass::OnSysCommand)
#define ON_WM_PAINT() AFX_WND_ENTRY(WM_PAINT, AfxSig_vv, AFX_PMSG, &ThisClass::OnPaint)
#define ON_WM_QUERYDRAGICON() \
    AFX_WND_ENTRY(WM_QUERYDRAGICON, AfxSig_hv, HCURSOR (CCmdTarget::*)(), \
                  &ThisClass::OnQueryDragIcon)
#define ON_WM_TIMER() \
    AFX_WND_ENTRY(WM_TIMER, AfxSig_vt, void (CCmdTarget::*)(UINT_PTR), &ThisClass::OnTimer)
// A message with no entry of its own (WM_DPICHANGED): the handler takes the
// message's parameters and gives its result.
#define ON_MESSAGE(message, memberFxn) \
    AFX_WND_ENTRY(message, AfxSig_lwl, LRESULT (CCmdTarget::*)(WPARAM, LPARAM), memberFxn)
// clang-format on
