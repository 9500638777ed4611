#pragma once
// Message maps in the framework's idiom: each class lists the messages it
// handles in a static table, chained to its base class's table, and one
// lookup walks the chain. Handlers of different shapes are stored as one
// member-pointer type and called back through their recorded signature.

#include <windows.h>

class CCmdTarget;

typedef void (CCmdTarget::*AFX_PMSG)();

// The handler shapes the launcher uses.
enum AfxSig : UINT {
    AfxSig_end = 0,
    AfxSig_vv,     // void ()                     commands, WM_PAINT
    AfxSig_vwl,    // void (UINT, LPARAM)         WM_SYSCOMMAND
    AfxSig_vt,     // void (UINT_PTR)             WM_TIMER
    AfxSig_hv,     // HCURSOR ()                  WM_QUERYDRAGICON
};

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // window message (WM_COMMAND for commands and notifications)
    UINT nCode;     // notification code, 0 for plain commands
    UINT nID;       // control or command id, 0 for window messages
    UINT nLastID;   // last id of a range; equal to nID otherwise
    UINT nSig;      // an AfxSig
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// First entry for (message, code, id) in `map` or the maps of its bases.
const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* map, UINT message, UINT code,
                                            UINT id);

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

#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), AfxSig_vv, \
     static_cast<AFX_PMSG>(memberFxn)},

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
