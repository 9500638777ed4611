#include "common/paths.h"

#include <windows.h>

#include <direct.h>
#include <cstring>

#include "common/text.h"

bool GetModuleDir(char* out, size_t capacity) {
    if (capacity == 0) {
        return false;
    }
    out[0] = '\0';
    if (_getcwd(out, static_cast<int>(capacity)) == nullptr) {
        out[0] = '\0';
    }
    DWORD length = GetModuleFileNameA(nullptr, out, static_cast<DWORD>(capacity));
    // A length equal to the capacity means the path was cut (and, on older
    // systems, left without a terminator).
    bool whole = length > 0 && length < capacity;
    out[capacity - 1] = '\0';
    char* lastBackslash = strrchr(out, '\\');
    if (lastBackslash != nullptr) {
        *lastBackslash = '\0';
    }
    return whole;
}

bool PathJoin(char* folder, size_t capacity, const char* name) {
    size_t length = strnlen(folder, capacity);
    if (length >= capacity) {
        return false;
    }
    if (length > 0 && folder[length - 1] == '\\') {
        while (*name == '\\') {
            ++name;
        }
        return AppendText(folder, capacity, name);
    }
    if (length > 0 && name[0] != '\\') {
        size_t nameLength = strlen(name);
        if (length + 1 + nameLength >= capacity) {
            return false;
        }
        folder[length] = '\\';
        memcpy(folder + length + 1, name, nameLength + 1);
        return true;
    }
    return AppendText(folder, capacity, name);
}
