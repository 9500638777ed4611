#pragma once
// The standard controls a dialog binds with DDX_Control.

#include <windows.h>

#include "framework/cstring.h"
#include "framework/wnd.h"

class CButton : public CWnd {
public:
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int state) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(state)); }
};

class CListBox : public CWnd {
public:
    // LB_ERR when nothing is selected.
    int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
    int AddString(LPCSTR text) {
        return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
    }
    // Selects the first item, searching after `startAfter` and wrapping
    // around, whose text begins with `prefix` (case ignored); LB_ERR if none.
    int SelectString(int startAfter, LPCSTR prefix) {
        return static_cast<int>(SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(startAfter),
                                            reinterpret_cast<LPARAM>(prefix)));
    }
};
