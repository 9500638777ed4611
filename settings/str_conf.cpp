/*
 * Keeps a registry text in memory: the first access loads it, and an assignment only marks it
 * dirty until the next Get or destruction writes it.
 */
#include "settings/str_conf.h"

#include <windows.h>

#include <cstring>

#include "common/text.h"

StrConf::StrConf(const char* section, const char* valueName, const char* defaultText)
    : dirty(0), pendingLoad(true), slot(section, valueName) {
    slot.userOnly = true;
    value[0] = '\0';
    (void)CopyTextCut(defaultValue, defaultText, kStrConfCapacity);
}

StrConf::~StrConf() {
    if (dirty) {
        WriteBack();
    }
}

void StrConf::Load() {
    if (!pendingLoad) {
        return;
    }
    pendingLoad = false;
    if (slot.Read() && slot.GetString(value)) {
        return;
    }
    memcpy(value, defaultValue, sizeof(value));
    (void)slot.Write(REG_SZ, value, static_cast<DWORD>(strlen(value) + 1), true);
}

// The size counts the terminator: "abc" goes out as 4 bytes, an empty text as 1.
void StrConf::WriteBack() {
    (void)slot.Write(REG_SZ, value, static_cast<DWORD>(strlen(value) + 1), false);
}

const char* StrConf::Get() {
    Load();
    if (dirty) {
        WriteBack();
        dirty = 0;
    }
    return value;
}

bool StrConf::Set(const char* text) {
    // Must precede the copy: a load left for the next Get would overwrite the newly assigned text.
    Load();
    if (!CopyText(value, text)) {
        return false;
    }
    dirty = 1;
    return true;
}
