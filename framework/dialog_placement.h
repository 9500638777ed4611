#pragma once
// Where a dialog appears. The program's templates leave the position to the
// framework: at the end of a dialog's initialisation the framework centres
// it, unless the dialog's own code has placed or shown it meanwhile, or the
// dialog lives inside or beside another window that decides for it.

#include <windows.h>

// What the framework knows of a dialog when its initialisation ends.
struct DialogInitFacts {
    bool visibleBefore;  // already visible when its initialisation began
    bool visibleNow;     // shown during its initialisation
    bool child;          // WS_CHILD: placed by the window it lives in
    bool moved;          // its rectangle changed during its initialisation
    bool owned;
    // A modal dialog's owner is disabled before the dialog is created; an
    // owner still enabled has a modeless companion, which stays put.
    bool ownerEnabled;
};

// True when the dialog is to be centred.
[[nodiscard]] bool CentresAfterInit(const DialogInitFacts& facts);

// The top-left corner that centres `window` over `over`, moved no more than
// needed to lie on `workArea`; a window larger than the work area keeps its
// top-left corner (caption and system menu) on it.
POINT CentredOrigin(const RECT& window, const RECT& over, const RECT& workArea);

// Centres `dialog` over its owner when the owner can be seen (visible, not
// minimised), else on the work area of the monitor the dialog is on; either
// way on that monitor's work area.
void CentreDialog(HWND dialog);
