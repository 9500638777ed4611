// Copying one 64 MiB file into a missing destination: SyncFile against
// CopyFileA of the same file, in the same run, alternating which goes first.
// Prints the median time of each and their ratio (goal: at most 1.25).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "prepare/file_sync.h"
#include "tests/support/files.h"

namespace {

constexpr size_t kFileSize = 64u << 20;
constexpr int kRounds = 9;
const char* const kName = "superficiesOndrel7.dll";

bool WriteSource(const std::string& path) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    std::vector<unsigned char> block(1 << 20);
    unsigned state = 1;
    bool ok = true;
    for (size_t written = 0; ok && written < kFileSize; written += block.size()) {
        for (unsigned char& byte : block) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<unsigned char>(state >> 24);
        }
        ok = fwrite(block.data(), 1, block.size(), file) == block.size();
    }
    return fclose(file) == 0 && ok;
}

LONGLONG SizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        return -1;
    }
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

double TimeSyncFile(const std::string& destFolder, const std::string& srcFolder) {
    DeleteFileA((destFolder + "\\" + kName).c_str());
    double start = bench::NowSeconds();
    bool ok = SyncFile(destFolder.c_str(), srcFolder.c_str(), kName, true);
    double elapsed = bench::NowSeconds() - start;
    if (!ok || SizeOf(destFolder + "\\" + kName) != static_cast<LONGLONG>(kFileSize)) {
        return -1;
    }
    return elapsed;
}

double TimeCopyFile(const std::string& source, const std::string& dest) {
    DeleteFileA(dest.c_str());
    double start = bench::NowSeconds();
    bool ok = CopyFileA(source.c_str(), dest.c_str(), FALSE) != 0;
    double elapsed = bench::NowSeconds() - start;
    if (!ok || SizeOf(dest) != static_cast<LONGLONG>(kFileSize)) {
        return -1;
    }
    return elapsed;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    testfs::TempDir dir;
    std::string srcFolder = dir / "dotnet";
    std::string syncFolder = dir / "cad_sync";
    std::string copyFolder = dir / "cad_copy";
    if (!testfs::MakeDirs(srcFolder) || !testfs::MakeDirs(syncFolder) ||
        !testfs::MakeDirs(copyFolder) || !WriteSource(srcFolder + "\\" + kName)) {
        printf("could not set up the files\n");
        return 1;
    }
    std::string source = srcFolder + "\\" + kName;
    std::string copyDest = copyFolder + "\\" + kName;
    // One of each first, so that neither pays for bringing the source in.
    if (TimeSyncFile(syncFolder, srcFolder) < 0 || TimeCopyFile(source, copyDest) < 0) {
        printf("a copy failed\n");
        return 1;
    }
    std::vector<double> sync, copy;
    for (int round = 0; round < kRounds; ++round) {
        double s, c;
        if (round % 2 == 0) {
            s = TimeSyncFile(syncFolder, srcFolder);
            c = TimeCopyFile(source, copyDest);
        } else {
            c = TimeCopyFile(source, copyDest);
            s = TimeSyncFile(syncFolder, srcFolder);
        }
        if (s < 0 || c < 0) {
            printf("a copy failed\n");
            return 1;
        }
        sync.push_back(s);
        copy.push_back(c);
    }
    double syncMedian = Median(sync);
    double copyMedian = Median(copy);
    printf("64 MiB into a missing destination, %d rounds (median, fastest):\n", kRounds);
    printf("  SyncFile   %8.1f ms  %8.1f ms\n", syncMedian * 1e3,
           *std::min_element(sync.begin(), sync.end()) * 1e3);
    printf("  CopyFileA  %8.1f ms  %8.1f ms\n", copyMedian * 1e3,
           *std::min_element(copy.begin(), copy.end()) * 1e3);
    printf("  ratio SyncFile / CopyFileA: %.2f (goal <= 1.25)\n", syncMedian / copyMedian);
    return 0;
}
