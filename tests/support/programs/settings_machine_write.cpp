// Performs one machine-wide settings write and reports its result, so a test
// can see what the write does in a process with other rights than its own.
//   settings_machine_write.exe ROOT SECTION NAME NUMBER
// Writes NUMBER as a REG_DWORD through a machine-wide slot under ROOT (both
// settings roots). Exits 11 when the machine-wide value was stored, 10 when
// it was not, 2 on a bad command line.
#include <cstdlib>

#include "settings/config_roots.h"
#include "settings/conf_value.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        return 2;
    }
    g_configRoot = argv[1];
    g_configDefRoot = argv[1];
    ConfValue slot(argv[2], argv[3]);
    if (!slot.NamesFit()) {
        return 2;
    }
    DWORD number = static_cast<DWORD>(strtoul(argv[4], nullptr, 10));
    return slot.Write(REG_DWORD, &number, sizeof(number), false) ? 11 : 10;
}
