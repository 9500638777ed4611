#include "app/ondrel_app.h"

#include "common/log.h"
#include "common/text.h"
#include "settings/launcher_settings.h"
#include "ui/ondrel_dlg.h"

namespace {

// Finishes the repair that an unelevated chooser handed over: the profile
// saved under that name is prepared again, now normally with full rights,
// and launched when it is ready. Every profile of that name gets its chance;
// true once one was launched.
bool ResumeRepair(Vector<cad_t>& installations, const char* savedName) {
    bool matched = false;
    // The count is read again on every pass.
    for (int32_t i = 0; i < installations.Count(); ++i) {
        cad_t& record = installations[i];
        if (!EqualsIgnoringCase(record.name, savedName)) {
            continue;
        }
        matched = true;
        // From here on the settings roots name the version-6 key, also when
        // the preparation fails.
        MarkNewProfile();
        if (record.Prepare()) {
            LogLine("decision: resume the repair of \"%s\"", record.name);
            record.Launch();
            return true;
        }
    }
    LogLine(matched ? "repair of \"%s\" not completed: the profile is still not ready"
                    : "repair pending for \"%s\", but no profile has that name",
            savedName);
    return false;
}

}  // namespace

void COndrel6EXEApp::RunStartupDecision(Vector<cad_t>& installations) {
    char savedName[kSavedNameCapacity] = "";
    // Consumes the flag: a pending repair is tried by one start only.
    bool repairPending = ReadSavedCadAndRepair(savedName);
    if (repairPending && ResumeRepair(installations, savedName)) {
        return;
    }

    if (installations.Count() == 1 && installations[0].Prepare()) {
        LogLine("decision: silent start of \"%s\"", installations[0].name);
        installations[0].Launch();
        return;
    }

    LogLine("decision: chooser, over %d profile(s)", static_cast<int>(installations.Count()));
    COndrel6EXEDlg chooser(&installations);
    m_pMainWnd = &chooser;
    INT_PTR result = chooser.DoModal();
    // The dialog goes with this scope; nothing may point at it afterwards.
    m_pMainWnd = nullptr;
    if (result != IDOK) {
        LogLine("chooser closed without running a profile");
    }
}
