#pragma once
// One CAD profile found on this machine: where its registry key is, what the
// chooser calls it, where its program lives and whether the add-on was last
// made ready in it. A plain record, copied by value.

#include <cstddef>
#include <cstdint>

// Capacity of every text field of a profile, terminator included.
constexpr size_t kCadTextCapacity = 200;

struct cad_t {
    int32_t version;                    // CAD release (2018)
    int32_t subVersion;                 // minor release, -1 for none
    char regKey[kCadTextCapacity];      // profile key under HKEY_LOCAL_MACHINE
    char appsParent[kCadTextCapacity];  // key holding "Applications", relative to regKey
    char name[kCadTextCapacity];        // display name, also the saved choice
    char location[kCadTextCapacity];    // installation folder of the CAD
    char exePath[kCadTextCapacity];     // location joined with "ZWCAD.exe"
    char spare[kCadTextCapacity];       // reserved, always empty
    bool use64View;                     // registration uses the 64-bit registry view
    bool ready;                         // the last Prepare succeeded

    // Both are defined in prepare/, above this layer (see the note beside
    // the layer diagram in CMakeLists.txt).

    // Brings the runtime files into the CAD folder and then, when the user's
    // copy of the profile does not list the add-on, the machine's entry; one
    // launcher process at a time per CAD folder, and with administrator
    // rights nothing from a suite or folder that others may change. Stores
    // and returns the outcome in `ready`.
    [[nodiscard]] bool Prepare();

    // Saves this profile as the user's choice, sets the launch marker and
    // starts the CAD without waiting for it.
    void Launch();
};
