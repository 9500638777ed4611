// Prepare on a profile that is registered and up to date, against the bare
// system calls such a call cannot do without: the three registry opens, two
// queries and three closes of the user's entry, and the two _stat64i32 calls
// for each of the seven files. Both are timed in the same run, in
// alternating rounds. Prints the time per call and the ratio (goal: at most
// 1.5).
#include <windows.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "common/paths.h"
#include "hosts/cad_t.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"

namespace {

constexpr int kCallsPerRound = 400;
constexpr int kRounds = 9;
const char* const kVendorKey = "SOFTWARE\\ZWSoft";
const char* const kProfileKey = "SOFTWARE\\ZWSoft\\ZWCAD\\2018\\OndrelBench";
const char* const kFiles[] = {
    "ejesOndrel7.dll", "proyectoOndrel7.dll", "puntosOndrel7.dll", "superficiesOndrel7.dll",
    "WMSOndrel7.dll",  "acad.exe.config",     "zwcad.exe.config",
};

struct Paths {
    std::vector<std::string> sources;
    std::vector<std::string> dests;
};

// What a registered, up-to-date profile costs at the least.
bool BareCalls(const Paths& paths, bool withModuleDir) {
    bool ok = true;
    char folder[kPathCapacity];
    if (withModuleDir) {
        for (int i = 0; i < 3; ++i) {
            ok = GetModuleDir(folder) && ok;
        }
    }
    HKEY profile = nullptr, apps = nullptr, entry = nullptr;
    BYTE data[260];
    DWORD type = 0, size = sizeof(data);
    ok = RegOpenKeyExA(HKEY_CURRENT_USER, kProfileKey, 0, KEY_READ, &profile) == ERROR_SUCCESS &&
         RegOpenKeyExA(profile, "Applications", 0, KEY_READ, &apps) == ERROR_SUCCESS &&
         RegOpenKeyExA(apps, "Ondrel v7 (Menu)", 0, KEY_READ, &entry) == ERROR_SUCCESS && ok;
    ok = RegQueryValueExA(entry, "LOADCTRLS", nullptr, &type, data, &size) == ERROR_SUCCESS && ok;
    size = sizeof(data);
    ok = RegQueryValueExA(entry, "LOADER", nullptr, &type, data, &size) == ERROR_SUCCESS && ok;
    RegCloseKey(entry);
    RegCloseKey(apps);
    RegCloseKey(profile);
    for (size_t i = 0; i < paths.dests.size(); ++i) {
        struct _stat64i32 dest, src;
        ok = _stat64i32(paths.dests[i].c_str(), &dest) == 0 &&
             _stat64i32(paths.sources[i].c_str(), &src) == 0 && ok;
    }
    return ok;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Call>
double PerCall(Call call, bool& ok) {
    double start = bench::NowSeconds();
    for (int i = 0; i < kCallsPerRound; ++i) {
        ok = call() && ok;
    }
    return (bench::NowSeconds() - start) / kCallsPerRound;
}

}  // namespace

int main() {
    testreg::ScopedTree user(HKEY_CURRENT_USER, kVendorKey);
    std::string launcher = bench::LauncherFolder();
    std::string dotnet = launcher.substr(0, launcher.find_last_of('\\')) + "\\dotnet";
    testfs::RemoveTree(dotnet);
    testfs::TempDir cad;
    Paths paths;
    bool ok = true;
    for (const char* name : kFiles) {
        paths.sources.push_back(dotnet + "\\" + name);
        paths.dests.push_back(cad / name);
        ok = testfs::WriteFile(paths.sources.back(), std::string(20000, 'x') + name) && ok;
    }
    std::string entry = std::string(kProfileKey) + "\\Applications\\Ondrel v7 (Menu)";
    ok = testreg::SetDword(HKEY_CURRENT_USER, entry, "LOADCTRLS", 2) &&
         testreg::SetString(HKEY_CURRENT_USER, entry, "LOADER", launcher + "\\Menu7.zrx") && ok;

    cad_t record;
    memset(&record, 0, sizeof(record));
    record.version = 2018;
    record.subVersion = -1;
    strcpy(record.regKey, kProfileKey);
    strcpy(record.location, cad.path().c_str());
    // The first call copies the files; every later one finds all in place.
    ok = record.Prepare() && ok;
    if (!ok || !BareCalls(paths, false)) {
        printf("could not set up a registered, up-to-date profile\n");
        testfs::RemoveTree(dotnet);
        return 1;
    }

    std::vector<double> prepare, bare, bareWithDir;
    for (int round = 0; round < kRounds; ++round) {
        auto doPrepare = [&] { return PerCall([&] { return record.Prepare(); }, ok); };
        auto doBare = [&] { return PerCall([&] { return BareCalls(paths, false); }, ok); };
        if (round % 2 == 0) {
            prepare.push_back(doPrepare());
            bare.push_back(doBare());
        } else {
            bare.push_back(doBare());
            prepare.push_back(doPrepare());
        }
        bareWithDir.push_back(PerCall([&] { return BareCalls(paths, true); }, ok));
    }
    testfs::RemoveTree(dotnet);
    if (!ok) {
        printf("a call failed while timing\n");
        return 1;
    }
    double p = Median(prepare), b = Median(bare), bd = Median(bareWithDir);
    printf("registered, up-to-date profile, %d rounds of %d calls (median per call):\n", kRounds,
           kCallsPerRound);
    printf("  Prepare                              %8.1f us\n", p * 1e6);
    printf("  bare registry and _stat64i32 calls   %8.1f us\n", b * 1e6);
    printf("  the same plus 3 x GetModuleDir       %8.1f us\n", bd * 1e6);
    printf("  ratio Prepare / bare calls: %.2f (goal <= 1.5)\n", p / b);
    return 0;
}
