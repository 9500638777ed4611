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
    // The process's exit code: 0, except in a copy asked on its command line
    // to prepare one profile, which answers whether it is now ready.
    int ExitInstance() override;

    // In a copy asked to prepare one profile, prepares that profile only.
    // Otherwise resumes a pending repair, launches the only profile
    // directly, or runs the chooser over `installations`, in that order of
    // precedence; a repair the chooser hands to an elevated copy is waited
    // for, and the profile then started from here.
    void RunStartupDecision(Vector<cad_t>& installations);

    DECLARE_MESSAGE_MAP()

private:
    // What a copy asked to prepare answers; -1 until it has answered.
    int m_prepareAnswer = -1;
};

extern COndrel6EXEApp theApp;
