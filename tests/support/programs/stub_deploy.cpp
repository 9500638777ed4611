// Stands in for a deployment tool in a script's test: appends its first
// argument to "runs.log" beside it and ends with the number that
// "code.txt" beside it holds (0 when there is none).
//
//   ondrel_deploy.exe <verb>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return 100;
    }
    std::string folder(path, length);
    folder = folder.substr(0, folder.find_last_of('\\') + 1);
    FILE* runs = fopen((folder + "runs.log").c_str(), "ab");
    if (runs != nullptr) {
        fprintf(runs, "%s\n", argc > 1 ? argv[1] : "");
        fclose(runs);
    }
    FILE* code = fopen((folder + "code.txt").c_str(), "rb");
    if (code == nullptr) {
        return 0;
    }
    char text[16] = {};
    const size_t got = fread(text, 1, sizeof(text) - 1, code);
    fclose(code);
    return atoi(std::string(text, got).c_str());
}
