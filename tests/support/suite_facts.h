#pragma once
// What the tests take as given about the machine the launcher works on: where
// ZWCAD 2018 keeps its profiles, where the launcher keeps its settings and its
// log, and what the add-on suite consists of. Spelled out here, once, on
// their own and never taken from the product's headers, so that a test that
// looks where the launcher reads or writes fails when a product constant is
// wrong. The two exceptions are facts that the tests hold against a source
// of their own instead: the versions, which the build sets once and every
// place a program gives them must agree with, and the exit codes, whose
// table must say what DEPLOY.txt says.
//
// The two keys that tests put keys of their own below are macros as well,
// so that those keys can be literals too.

#include <cstddef>

#include "deploy/exit_code.h"
#include "ondrel_version.h"

// The profiles' parent key: under HKEY_LOCAL_MACHINE in both registry views,
// and the user's own copies of the profiles under HKEY_CURRENT_USER.
#define ONDREL_FACT_RELEASE_KEY "SOFTWARE\\ZWSoft\\ZWCAD\\2018"
// The top of the launcher's settings, under HKEY_CURRENT_USER (and under
// HKEY_LOCAL_MACHINE for what is stored machine-wide).
#define ONDREL_FACT_SETTINGS_TOP "Software\\Brassel"

namespace suitefacts {

// The CAD maker's key, and the one above every ZWCAD release.
constexpr const char* kVendorKey = "SOFTWARE\\ZWSoft";
constexpr const char* kCadKey = "SOFTWARE\\ZWSoft\\ZWCAD";
constexpr const char* kReleaseKey = ONDREL_FACT_RELEASE_KEY;
constexpr const wchar_t* kReleaseKeyW = L"SOFTWARE\\ZWSoft\\ZWCAD\\2018";

constexpr const char* kSettingsTop = ONDREL_FACT_SETTINGS_TOP;
// The launcher's own settings, and the older key a resumed repair moves to.
constexpr const char* kSettingsV7 = ONDREL_FACT_SETTINGS_TOP "\\Ondrel v7";
constexpr const char* kSettingsV6 = ONDREL_FACT_SETTINGS_TOP "\\Ondrel v6";
// What the deployment tool (and a privileged launcher) noted of what it
// wrote, under HKEY_LOCAL_MACHINE: the versions of the host's configuration
// per CAD folder, and the "Applications" keys it made.
constexpr const char* kDeployRecord = ONDREL_FACT_SETTINGS_TOP "\\Ondrel v7\\Deployment";
constexpr const char* kHostConfigRecord =
    ONDREL_FACT_SETTINGS_TOP "\\Ondrel v7\\Deployment\\zwcad.exe.config";
constexpr const char* kMadeKeysRecord =
    ONDREL_FACT_SETTINGS_TOP "\\Ondrel v7\\Deployment\\Applications made";
// The profile chosen last ("CAD") and the repair flag ("Reparar").
constexpr const char* kChoiceV7 = ONDREL_FACT_SETTINGS_TOP "\\Ondrel v7\\ZW2018";
constexpr const char* kChoiceV6 = ONDREL_FACT_SETTINGS_TOP "\\Ondrel v6\\ZW2018";
// General settings: "LanzadorOndrel6" under version 7 marks a launch,
// "NuevoPerfil_" under version 6 a resumed repair (and its default).
constexpr const char* kGeneralV7 = ONDREL_FACT_SETTINGS_TOP "\\Ondrel v7\\Config\\General";
constexpr const char* kGeneralV6 = ONDREL_FACT_SETTINGS_TOP "\\Ondrel v6\\Config\\General";
constexpr const char* kGeneralDefV6 = ONDREL_FACT_SETTINGS_TOP "\\Ondrel v6\\ConfigDef\\General";

// The file version every program of the suite gives (its version block,
// its manifest, its log's first line), and the suite's product version
// beside it, each as "a.b.c.d": the build's, as the programs read them.
constexpr const char* kFileVersion = ONDREL_FILE_VERSION_TEXT;
constexpr const char* kProductVersion = ONDREL_PRODUCT_VERSION_TEXT;

// The launcher's diagnostic log lies in this folder under %LOCALAPPDATA%.
constexpr const char* kLogFolder = "Brassel\\Ondrel v7";

// The deployment tool, one per build, beside the launcher in bin\; its log
// lies in this folder under %ProgramData% unless a run names another.
constexpr const char* kDeployTool64 = "ondrel_deploy.exe";
constexpr const char* kDeployTool32 = "ondrel_deploy32.exe";
constexpr const char* kDeployLogTop = "Brassel";
constexpr const char* kDeployLogFolder = "Brassel\\Ondrel v7";
constexpr const char* kDeployLogName = "deploy.log";
// The first line of every file of the tool's log, after its time stamp:
// how a later run knows a file the command line names as one of its logs.
constexpr const char* kDeployLogMark = "Ondrel v7 deployment log";

// The deployment tool's exit codes, from its own table (deploy/exit_code.h),
// which tests/unit/deploy/exit_code_test.cpp holds against DEPLOY.txt's.
constexpr unsigned long kDeployDone = kExitDone;
constexpr unsigned long kDeployFailed = kExitFailed;  // check: not ready
constexpr unsigned long kDeployBadCommandLine = kExitBadCommandLine;
constexpr unsigned long kDeployNoProfile = kExitNoProfile;
constexpr unsigned long kDeploySuiteIncomplete = kExitSuiteIncomplete;
constexpr unsigned long kDeployAccessDenied = kExitAccessDenied;
constexpr unsigned long kDeployOthersMayChange = kExitOthersMayChange;
constexpr unsigned long kDeployFileInUse = kExitFileInUse;

// The add-on's application entry below a profile's "Applications" key, the
// menu module beside the launcher, and the name a user's entry gives it.
constexpr const char* kEntryName = "Ondrel v7 (Menu)";
constexpr const char* kMenuModule = "Menu7.dll";
constexpr const char* kMenuLoader = "Menu7.zrx";

// The add-on's runtime files, in the order the launcher copies them from
// dotnet\ (or dotnet1.1\) next to ZWCAD.exe, and the CAD's .NET
// configuration file, which comes from dotnet\ only.
constexpr const char* kRuntimeFiles[] = {
    "ejesOndrel7.dll",        "proyectoOndrel7.dll", "puntosOndrel7.dll",
    "superficiesOndrel7.dll", "WMSOndrel7.dll",      "acad.exe.config",
};
constexpr size_t kRuntimeFileCount = sizeof(kRuntimeFiles) / sizeof(kRuntimeFiles[0]);
constexpr const char* kHostConfig = "zwcad.exe.config";

}  // namespace suitefacts
