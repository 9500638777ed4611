#pragma once
// The string setting: a text of at most 499 characters with a default, read
// from the registry on first use and written back when it was assigned.

#include <cstddef>
#include <cstdint>

#include "settings/conf_value.h"

// Capacity of a string setting's text, terminator included.
constexpr size_t kStrConfCapacity = 500;

class StrConf {
public:
    // Touches no registry key: the value is loaded by the first Get or Set.
    // A default longer than 499 characters is cut to 499, as the load would.
    StrConf(const char* section, const char* valueName, const char* defaultText);
    // Writes an assigned value back, under the root in force at that moment.
    virtual ~StrConf();
    StrConf(const StrConf&) = delete;
    StrConf& operator=(const StrConf&) = delete;

    // Loads the value if needed (a missing or unreadable one is replaced by
    // the default, stored as a default), writes back a pending assignment and
    // returns the text.
    const char* Get();

    // Loads the value if needed, then holds `text` as the new value, to be
    // written at the next Get or at destruction, even when it equals the
    // stored one. A text longer than 499 characters is refused: the setting
    // keeps its value and nothing is marked for writing.
    [[nodiscard]] bool Set(const char* text);

protected:
    void Load();
    void WriteBack();

    char value[kStrConfCapacity];
    char defaultValue[kStrConfCapacity];
    int32_t dirty;     // assigned and not yet written back
    bool pendingLoad;  // not read from the registry yet
    ConfValue slot;
};

// The string setting the launcher uses; it is a StrConf in every respect.
class StrConfUsuario : public StrConf {
public:
    using StrConf::StrConf;
};
