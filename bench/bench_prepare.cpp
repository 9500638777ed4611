// Prepare on a profile that needs nothing done, against the bare system
// calls such a call cannot do without, both timed in the same run in
// alternating rounds. Prints min, median and max per call and the ratio of
// the medians. The bare calls of both cases begin and end with the lock of
// the CAD folder (create, wait, release, close), which keeps launchers
// started together from preparing one folder at once; each case also shows
// them without it.
//
// 1. A profile listed in the user's own copy, as the chooser finds most
//    profiles: the three registry opens, two queries and three closes of the
//    user's entry, and the two _stat64i32 calls for each of the seven files
//    (goal: at most 1.5).
// 2. A machine an administrator has set up, prepared by a standard user
//    (this program runs itself again with a restricted token): the failing
//    open of the user's profile, the four opens, two queries and four
//    closes of the machine's entry, the executable's name read once in
//    each form, and the same fourteen _stat64i32 calls (goal: at most 1.2).
#include <windows.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "common/log.h"
#include "common/paths.h"
#include "hosts/cad_t.h"
#include "prepare/folder_lock.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/registry.h"
#include "tests/support/suite_facts.h"

namespace {

constexpr int kCallsPerRound = 400;
constexpr int kRounds = 9;
using suitefacts::kEntryName;
using suitefacts::kVendorKey;
const char* const kProfileKey = ONDREL_FACT_RELEASE_KEY "\\OndrelBench";
const char* const kChildSwitch = "--set-up-machine-as-user";

struct Paths {
    std::vector<std::string> sources;
    std::vector<std::string> dests;
};

std::string DotnetFolder() {
    std::string launcher = bench::LauncherFolder();
    return launcher.substr(0, launcher.find_last_of('\\')) + "\\dotnet";
}

// The seven files Prepare looks at: the runtime files and the CAD's
// configuration file.
std::vector<std::string> Files() {
    std::vector<std::string> files(std::begin(suitefacts::kRuntimeFiles),
                                   std::end(suitefacts::kRuntimeFiles));
    files.push_back(suitefacts::kHostConfig);
    return files;
}

Paths FilePaths(const std::string& cad) {
    Paths paths;
    for (const std::string& name : Files()) {
        paths.sources.push_back(DotnetFolder() + "\\" + name);
        paths.dests.push_back(cad + "\\" + name);
    }
    return paths;
}

bool StatAll(const Paths& paths) {
    bool ok = true;
    for (size_t i = 0; i < paths.dests.size(); ++i) {
        struct _stat64i32 dest, src;
        ok = _stat64i32(paths.dests[i].c_str(), &dest) == 0 &&
             _stat64i32(paths.sources[i].c_str(), &src) == 0 && ok;
    }
    return ok;
}

// Opens `path` under `root` one key after the other and queries both values
// of the entry at its end.
bool ReadEntry(HKEY root, const std::vector<const char*>& path) {
    std::vector<HKEY> keys;
    HKEY parent = root;
    bool ok = true;
    for (const char* name : path) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(parent, name, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            ok = false;
            break;
        }
        keys.push_back(key);
        parent = key;
    }
    BYTE data[260];
    DWORD type = 0, size = sizeof(data);
    ok = ok && RegQueryValueExA(parent, "LOADCTRLS", nullptr, &type, data, &size) == ERROR_SUCCESS;
    size = sizeof(data);
    ok = ok && RegQueryValueExA(parent, "LOADER", nullptr, &type, data, &size) == ERROR_SUCCESS;
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        RegCloseKey(*key);
    }
    return ok;
}

// Runs `calls` inside the lock of `cad`, as Prepare does, or without it.
bool Locked(const char* cad, bool withLock, const std::function<bool()>& calls) {
    if (!withLock) {
        return calls();
    }
    char name[kFolderLockNameCapacity];
    if (!FolderLockName(cad, name, sizeof(name))) {
        return false;
    }
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    if (mutex == nullptr || WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) {
        return false;
    }
    bool ok = calls();
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return ok;
}

// What a profile listed for the user costs at the least.
bool BareListedForUser(const Paths& paths, const char* cad, bool withLock) {
    return Locked(cad, withLock, [&] {
        return ReadEntry(HKEY_CURRENT_USER, {kProfileKey, "Applications", kEntryName}) &&
               StatAll(paths);
    });
}

// What a set-up machine costs a standard user at the least.
bool BareSetUpMachine(const Paths& paths, const char* cad, bool withLock) {
    return Locked(cad, withLock, [&] {
        HKEY user = nullptr;
        bool ok =
            RegOpenKeyExA(HKEY_CURRENT_USER, kProfileKey, 0, KEY_READ, &user) != ERROR_SUCCESS;
        ok = ReadEntry(HKEY_LOCAL_MACHINE, {kProfileKey, "", "Applications", kEntryName}) && ok;
        char name[kPathCapacity];
        wchar_t wide[kPathCapacity];
        ok = GetModuleFileNameA(nullptr, name, kPathCapacity) > 0 &&
             GetModuleFileNameW(nullptr, wide, kPathCapacity) > 0 && ok;
        return StatAll(paths) && ok;
    });
}

template <typename Call>
double PerCall(Call call, bool& ok) {
    double start = bench::NowSeconds();
    for (int i = 0; i < kCallsPerRound; ++i) {
        ok = call() && ok;
    }
    return (bench::NowSeconds() - start) / kCallsPerRound;
}

struct Extra {
    const char* label;
    std::function<bool()> call;
    std::vector<double> perCall;
};

struct Timings {
    std::vector<double> prepare, bare;
};

// Alternating rounds, so that neither side always runs on a warmer machine.
Timings TimeRounds(cad_t& record, const std::function<bool()>& bare, std::vector<Extra>& extras,
                   bool& ok) {
    Timings t;
    for (int round = 0; round < kRounds; ++round) {
        auto doPrepare = [&] {
            t.prepare.push_back(PerCall([&] { return record.Prepare(); }, ok));
        };
        auto doBare = [&] {
            t.bare.push_back(PerCall(bare, ok));
        };
        if (round % 2 == 0) {
            doPrepare();
            doBare();
        } else {
            doBare();
            doPrepare();
        }
        for (Extra& extra : extras) {
            extra.perCall.push_back(PerCall(extra.call, ok));
        }
    }
    return t;
}

void Line(FILE* out, const char* label, const std::vector<double>& perCall) {
    bench::Summary s = bench::Summarize(perCall);
    fprintf(out, "  %-40s median %7.1f us   min %7.1f   max %7.1f\n", label, s.median * 1e6,
            s.min * 1e6, s.max * 1e6);
}

void Report(FILE* out, const Timings& t, const char* bareLabel, const std::vector<Extra>& extras,
            double goal) {
    fprintf(out, "  %d rounds of %d calls, per call:\n", kRounds, kCallsPerRound);
    Line(out, "Prepare", t.prepare);
    Line(out, bareLabel, t.bare);
    for (const Extra& extra : extras) {
        Line(out, extra.label, extra.perCall);
    }
    double ratio = bench::Summarize(t.prepare).median / bench::Summarize(t.bare).median;
    fprintf(out, "  ratio Prepare / bare calls (medians): %.2f (goal <= %.1f)\n", ratio, goal);
}

cad_t Record(const std::string& cad) {
    cad_t record;
    memset(&record, 0, sizeof(record));
    record.version = 2018;
    record.subVersion = -1;
    strcpy(record.regKey, kProfileKey);
    strcpy(record.location, cad.c_str());
    return record;
}

bool WriteSources() {
    bool ok = true;
    for (const std::string& name : Files()) {
        ok = testfs::WriteFile(DotnetFolder() + "\\" + name, std::string(20000, 'x') + name) && ok;
    }
    return ok;
}

int ListedForUser() {
    testreg::ScopedTree user(HKEY_CURRENT_USER, kVendorKey);
    (void)testfs::RemoveTree(DotnetFolder());
    testfs::TempDir cad;
    Paths paths = FilePaths(cad.path());
    std::string entry = std::string(kProfileKey) + "\\Applications\\" + kEntryName;
    bool ok = WriteSources() && testreg::SetDword(HKEY_CURRENT_USER, entry, "LOADCTRLS", 2) &&
              testreg::SetString(HKEY_CURRENT_USER, entry, "LOADER",
                                 bench::LauncherFolder() + "\\" + suitefacts::kMenuLoader);
    cad_t record = Record(cad.path());
    // The first call copies the files; every later one finds all in place.
    ok = record.Prepare() && ok;
    const char* folder = cad.path().c_str();
    if (!ok || !BareListedForUser(paths, folder, true)) {
        printf("could not set up a registered, up-to-date profile\n");
        (void)testfs::RemoveTree(DotnetFolder());
        return 1;
    }
    std::vector<Extra> extras = {
        {"the same without the folder lock",
         [&] { return BareListedForUser(paths, folder, false); },
         {}},
        {"the same plus 3 x GetModuleDir",
         [&] {
             char moduleDir[kPathCapacity];
             bool found = true;
             for (int i = 0; i < 3; ++i) {
                 found = GetModuleDir(moduleDir) && found;
             }
             return BareListedForUser(paths, folder, true) && found;
         },
         {}},
    };
    Timings t = TimeRounds(
        record, [&] { return BareListedForUser(paths, folder, true); }, extras, ok);
    (void)testfs::RemoveTree(DotnetFolder());
    if (!ok) {
        printf("a call failed while timing\n");
        return 1;
    }
    printf("profile listed in the user's copy, up to date:\n");
    Report(stdout, t, "bare lock, registry and _stat64i32 calls", extras, 1.5);
    return 0;
}

// Runs in the restricted process: times, and writes the report to `out`.
int SetUpMachineAsUser(const std::string& cad, const std::string& out) {
    FILE* report = fopen(out.c_str(), "wb");
    if (report == nullptr) {
        return 1;
    }
    Paths paths = FilePaths(cad);
    cad_t record = Record(cad);
    bool ok = true;
    if (!record.Prepare() || !BareSetUpMachine(paths, cad.c_str(), true)) {
        fprintf(report, "  the set-up machine is not ready for a standard user\n");
        fclose(report);
        return 1;
    }
    std::vector<Extra> extras = {
        {"the same without the folder lock",
         [&] { return BareSetUpMachine(paths, cad.c_str(), false); },
         {}},
    };
    Timings t = TimeRounds(
        record, [&] { return BareSetUpMachine(paths, cad.c_str(), true); }, extras, ok);
    if (!ok) {
        fprintf(report, "  a call failed while timing\n");
        fclose(report);
        return 1;
    }
    Report(report, t, "bare system calls", extras, 1.2);
    fclose(report);
    return 0;
}

int SetUpMachine(const char* self) {
    testreg::ScopedTree user(HKEY_CURRENT_USER, kVendorKey);
    testreg::ScopedTree machine(HKEY_LOCAL_MACHINE, kVendorKey);
    (void)testfs::RemoveTree(DotnetFolder());
    testfs::TempDir cad;
    testfs::TempDir work;
    std::string menu = bench::LauncherFolder() + "\\" + suitefacts::kMenuModule;
    bool ok = WriteSources() && testfs::WriteFile(menu, "MZ menu") &&
              testreg::CreateKey(HKEY_LOCAL_MACHINE, kProfileKey);
    // The administrator's start: the entry written, the files copied.
    cad_t record = Record(cad.path());
    {
        LogScope start;
        ok = record.Prepare() && ok;
    }
    ok = ok && testreg::SetKeySddl(HKEY_LOCAL_MACHINE, kProfileKey, testreg::kMachineKeySddl);
    std::string out = work / "report.txt";
    std::string command =
        "\"" + std::string(self) + "\" " + kChildSwitch + " \"" + cad.path() + "\" \"" + out + "\"";
    long code = ok ? testproc::Run(command, 600000, true) : -1;
    std::string report;
    (void)testfs::ReadFile(out, report);
    (void)testfs::RemoveTree(DotnetFolder());
    (void)testfs::RemoveTree(menu);
    printf("machine set up by an administrator, prepared by a standard user:\n%s", report.c_str());
    if (code != 0) {
        printf("  the standard user's run failed (%ld)\n", code);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], kChildSwitch) == 0) {
        return SetUpMachineAsUser(argv[2], argv[3]);
    }
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof(self));
    if (length == 0 || length >= sizeof(self)) {
        return 1;
    }
#if defined(ONDREL_BENCH_LOG_OFF)
    printf("(the diagnostic log compiled out: Prepare's own cost)\n");
#else
    printf("(with the diagnostic log, as the launcher has it: two to four lines per call)\n");
#endif
    int status = ListedForUser();
    // The timing so far stands for starts that are over: like a launcher's
    // start, it lets go of the log, which the standard user's process then
    // writes (and turns over) on its own.
    LogClose();
    return SetUpMachine(self) != 0 || status != 0;
}
