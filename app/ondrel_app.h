#pragma once
// The launcher's application object. All of the process's work happens in
// InitInstance, which always returns FALSE: the process ends when it returns.

#include "framework/win_app.h"
#include "hosts/cad_t.h"
#include "hosts/vector.h"

class COndrel6EXEApp : public CWinAppEx {
public:
    COndrel6EXEApp();
    ~COndrel6EXEApp() override;

    BOOL InitInstance() override;

    // Resumes a pending repair, launches the only profile directly, or runs
    // the chooser over `installations`, in that order of precedence.
    void RunStartupDecision(Vector<cad_t>& installations);

    DECLARE_MESSAGE_MAP()
};

extern COndrel6EXEApp theApp;
