// How long the chooser takes to open over 1, 10 and 100 ready profiles:
// from DoModal to the dialog up and idle in its loop, which includes
// preparing every profile. Prints the median of several openings for each
// count and the cost per profile, so the growth can be read off.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "common/paths.h"
#include "common/text.h"
#include "framework/common_controls.h"
#include "framework/win_app.h"
#include "settings/config_roots.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/suite_facts.h"
#include "ui/ondrel_dlg.h"

namespace {

constexpr int kRounds = 7;
const char* const kRelease = suitefacts::kReleaseKey;

CWinApp g_app("bench_chooser_open");

// `count` profiles whose user entry is in place, so each one is ready.
bool MakeProfiles(int count, const testfs::TempDir& dir, Vector<cad_t>& profiles) {
    const std::string loader = bench::LauncherFolder() + "\\" + suitefacts::kMenuLoader;
    for (int i = 0; i < count; ++i) {
        char key[32];
        if (!FormatText(key, sizeof(key), "Banco%03d", i)) {
            return false;
        }
        cad_t record = {};
        record.version = 2018;
        record.subVersion = -1;
        std::string regKey = std::string(kRelease) + "\\" + key;
        std::string location = dir / key;
        std::string entry = regKey + "\\Applications\\" + suitefacts::kEntryName;
        if (!testfs::MakeDirs(location) ||
            !testreg::SetDword(HKEY_CURRENT_USER, entry, "LOADCTRLS", 2) ||
            !testreg::SetString(HKEY_CURRENT_USER, entry, "LOADER", loader) ||
            !CopyText(record.regKey, regKey.c_str()) ||
            !FormatText(record.name, sizeof(record.name), "ZWCAD 2018 [%s]", key) ||
            !CopyText(record.location, location.c_str()) ||
            !CopyText(record.exePath, (location + "\\ZWCAD.exe").c_str())) {
            return false;
        }
        profiles.Add(record);
    }
    return true;
}

COndrel6EXEDlg* g_dialog = nullptr;
double g_shownAt = 0;

void CALLBACK WhenUp(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    g_shownAt = bench::NowSeconds();
    EndDialog(g_dialog->GetSafeHwnd(), IDCANCEL);
}

// Seconds from DoModal until the dialog's loop is idle; negative on failure.
double OpenOnce(Vector<cad_t>& profiles) {
    COndrel6EXEDlg dialog(&profiles);
    g_dialog = &dialog;
    g_shownAt = 0;
    SetTimer(nullptr, 0, 0, &WhenUp);
    double start = bench::NowSeconds();
    INT_PTR result = dialog.DoModal();
    g_dialog = nullptr;
    return result == IDCANCEL && g_shownAt > 0 ? g_shownAt - start : -1;
}

}  // namespace

int main() {
    // As the program does before its first window, so no run pays for it.
    if (!LoadCommonControls()) {
        printf("could not load the common controls\n");
        return 1;
    }
    testreg::ScopedTree userProfiles(HKEY_CURRENT_USER, kRelease);
    testreg::ScopedTree settings(HKEY_CURRENT_USER, suitefacts::kSettingsV7);
    g_configRoot = kRootV7;
    g_configDefRoot = kRootV7;

    printf("%9s %12s %16s\n", "profiles", "open (ms)", "per profile (ms)");
    for (int count : {1, 10, 100}) {
        testfs::TempDir dir;
        Vector<cad_t> profiles;
        if (!MakeProfiles(count, dir, profiles)) {
            printf("could not lay out %d profiles\n", count);
            return 1;
        }
        std::vector<double> times;
        for (int round = 0; round < kRounds; ++round) {
            double seconds = OpenOnce(profiles);
            if (seconds < 0) {
                printf("the chooser did not open\n");
                return 1;
            }
            times.push_back(seconds * 1000.0);
        }
        std::sort(times.begin(), times.end());
        double median = times[times.size() / 2];
        printf("%9d %12.2f %16.3f\n", count, median, median / count);
    }
    return 0;
}
