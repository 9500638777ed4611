#include "app/ondrel_app.h"

#include <windows.h>

#include <optional>

#include "common/log.h"
#include "common/text.h"
#include "settings/conf_value.h"
#include "settings/launcher_settings.h"
#include "ui/ondrel_dlg.h"
#include "ui/repair_request.h"

namespace {

// Finishes a repair whose flag this start found in the user's settings (left
// by an earlier version of the launcher, or by a start whose elevation prompt
// was declined): the profile saved under that name is prepared again, with
// whatever rights this start has, and launched when it is ready. Every
// profile of that name gets its chance; true once one was launched.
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

// The copy started with an administrator's rights: it prepares the profile
// its command line names, as its own discovery found it, and nothing else.
// It reads and writes none of its account's settings, shows no chooser and
// starts nothing; its answer is its exit code.
PrepareAnswer PrepareOnly(Vector<cad_t>& installations, RequestKind kind,
                          const char (&name)[kCadTextCapacity]) {
    if (kind != RequestKind::Prepare) {
        LogLine("decision: a request to prepare that this launcher does not make: refused");
        return kPrepareRefused;
    }
    bool matched = false;
    for (int32_t i = 0; i < installations.Count(); ++i) {
        cad_t& record = installations[i];
        if (!EqualsIgnoringCase(record.name, name)) {
            continue;
        }
        matched = true;
        if (record.Prepare()) {
            LogLine("decision: prepared \"%s\" for the launcher that asked", record.name);
            return kPreparedReady;
        }
    }
    if (!matched) {
        LogLine("decision: asked to prepare \"%s\", but no profile has that name: refused", name);
        return kPrepareRefused;
    }
    LogLine("decision: asked to prepare \"%s\", which is still not ready", name);
    return kPreparedNotReady;
}

// Waits for the elevated copy to end; true when it answered that the profile
// is ready. A copy the shell did not name cannot be waited for.
bool ElevatedCopyPrepared(const RepairHandOver& handOver, const char* name) {
    if (!handOver.process) {
        LogLine("repair of \"%s\": the shell gave no process to wait for", name);
        return false;
    }
    // No window of this launcher is open while it waits: the chooser closed
    // first, and the elevated copy's own boxes may wait for their reader.
    DWORD exitCode = STILL_ACTIVE;
    if (WaitForSingleObject(handOver.process.get(), INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(handOver.process.get(), &exitCode)) {
        LogError(GetLastError(), "repair of \"%s\": cannot wait for the elevated copy", name);
        return false;
    }
    LogLine("repair of \"%s\": the elevated copy ended with %lu", name,
            static_cast<unsigned long>(exitCode));
    return exitCode == static_cast<DWORD>(kPreparedReady);
}

// The chooser's hand-over, finished at the user's own level: once the elevated
// copy has prepared the profile, this launcher checks it is ready (nothing is
// left to write) and starts ZWCAD itself, with the user's rights and
// settings. True once it was launched; false leaves things as a resume that
// failed does.
bool HandBack(Vector<cad_t>& installations, const RepairHandOver& handOver) {
    // The flag was left for a start after a declined prompt; the prompt was
    // answered, so no later start is to repair this again.
    char savedName[kSavedNameCapacity] = "";
    (void)ReadSavedCadAndRepair(savedName);
    cad_t& record = installations[handOver.index];
    const bool prepared = ElevatedCopyPrepared(handOver, record.name);
    // As a resume marks the profile it finds, whether or not it then becomes
    // ready: the marker and the saved choice land in this user's settings,
    // under the version-6 key, as they did when one copy did it all.
    MarkNewProfile();
    if (prepared && record.Prepare()) {
        LogLine("decision: the repair of \"%s\" is done, start it", record.name);
        record.Launch();
        return true;
    }
    LogLine("repair of \"%s\" not completed: the profile is still not ready", record.name);
    return false;
}

}  // namespace

void COndrel6EXEApp::RunStartupDecision(Vector<cad_t>& installations) {
    char requested[kCadTextCapacity] = "";
    const RequestKind kind = ReadPrepareRequest(m_lpCmdLine, requested);
    if (kind != RequestKind::None) {
        m_prepareAnswer = PrepareOnly(installations, kind, requested);
        return;
    }

    // A start that launches at once reads the saved choice twice, here and
    // as the launch saves it: both reads go through one opening of its key,
    // let go before any window can open.
    std::optional<SharedSectionReads> sharedReads(std::in_place);
    char savedName[kSavedNameCapacity] = "";
    // Consumes the flag: a pending repair is tried by one start only.
    bool repairPending = ReadSavedCadAndRepair(savedName);
    if (repairPending && ResumeRepair(installations, savedName)) {
        return;
    }

    // A hand-over that did not end in a launch goes on as a failed resume:
    // the single profile, or the chooser again.
    for (;;) {
        if (installations.Count() == 1 && installations[0].Prepare()) {
            LogLine("decision: silent start of \"%s\"", installations[0].name);
            installations[0].Launch();
            return;
        }

        sharedReads.reset();
        LogLine("decision: chooser, over %d profile(s)", static_cast<int>(installations.Count()));
        RepairHandOver handOver;
        bool handedOver = false;
        {
            COndrel6EXEDlg chooser(&installations);
            m_pMainWnd = &chooser;
            INT_PTR result = chooser.DoModal();
            // The dialog goes with this scope; nothing may point at it afterwards.
            m_pMainWnd = nullptr;
            if (result != IDOK) {
                LogLine("chooser closed without running a profile");
            }
            handedOver = chooser.TakeRepairHandOver(handOver);
        }
        if (!handedOver || HandBack(installations, handOver)) {
            return;
        }
    }
}

int COndrel6EXEApp::ExitInstance() {
    if (m_prepareAnswer >= 0) {
        return m_prepareAnswer;
    }
    // A copy asked to prepare that ended before it got to the profiles (no
    // CAD found, a folder it cannot use) has not made one ready.
    char requested[kCadTextCapacity] = "";
    return ReadPrepareRequest(m_lpCmdLine, requested) == RequestKind::None ? 0 : kPreparedNotReady;
}
