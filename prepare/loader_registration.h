#pragma once
// The add-on's application entry in a host profile: ZWCAD loads every module
// listed under a profile's "Applications" key. The entry is looked for in the
// current user's copy of the profile and written into the machine-wide one.

#include <windows.h>

#include <cstddef>

#include "common/admin_only.h"
#include "common/paths.h"

// One application entry; the caller owns both texts.
struct app_t {
    const char* appName;  // name of the entry key under "Applications"
    const char* module;   // base name of the module file, no folder, no extension
};

// The user's copy of the profile lists the entry as a host takes it:
// "LOADCTRLS" a REG_DWORD and "LOADER" a REG_SZ naming
// "<launcher folder>\<module>.zrx" (ASCII letters in any case). `use64View`
// reads the 64-bit view whatever the build; a path that does not fit counts
// as not listed.
[[nodiscard]] bool IsLoaderRegistered(const char* regKey, const char* appsParent, bool use64View,
                                      const app_t& app);

// Writes the machine's entry: "LOADCTRLS" = 2 and "LOADER" =
// "<launcher folder>\<module>.dll". One that is current already
// (MachineEntryIsCurrent) is left in its own letter case, without asking
// for write access, so a standard user's start passes on a machine an
// administrator set up. The profile key must exist; the keys below it are
// made when missing. A missing module file writes no entry and is no
// failure: ZWCAD then starts without the add-on, as the log says.
[[nodiscard]] bool RegisterLoader(const char* regKey, const char* appsParent, bool use64View,
                                  const app_t& app);

// What RegisterLoader stores in "LOADER": "<launcher folder>\<module>.dll".
[[nodiscard]] bool ModulePathToRegister(const app_t& app, char (&path)[kPathCapacity]);

// A "LOADER" value, as its query returned it, names `modulePath` as a write
// stores it: a REG_SZ of the path and exactly one terminating zero, ASCII
// letters in any case, since Windows keeps a path as typed and two
// spellings of one folder are one module.
[[nodiscard]] bool LoaderNamesModule(DWORD type, const BYTE* data, DWORD size,
                                     const char* modulePath);

// Removal's test of this suite's entry: as LoaderNamesModule, or a
// REG_EXPAND_SZ whose expansion (never cut) it takes so, as a host reads it.
[[nodiscard]] bool LoaderReadsAsModule(DWORD type, const BYTE* data, DWORD size,
                                       const char* modulePath);

// The machine's entry holds what RegisterLoader writes: "LOADCTRLS" the
// REG_DWORD 2 (4 bytes) and "LOADER" as LoaderNamesModule takes it. Read
// only, in the view RegisterLoader would write, so every user may ask.
[[nodiscard]] bool MachineEntryIsCurrent(const char* regKey, const char* appsParent, bool use64View,
                                         const app_t& app);

// What became of the machine's entry on removal.
enum class EntryRemoval {
    Removed,    // it named this suite's module; its two values, and the key when left empty, went
    NotThere,   // there was none
    KeptOther,  // it names another module (another copy of the suite): kept
    Failed,     // it could not be read or deleted
};

// Deletes "LOADER" and "LOADCTRLS" of the machine's entry when its LOADER
// names this suite's module (LoaderReadsAsModule), then the entry key when
// nothing else is left in it; "Applications", the profile key and anything
// else in them are somebody else's. Read first: a machine without the entry
// needs no rights to stay so.
[[nodiscard]] EntryRemoval RemoveLoader(const char* regKey, const char* appsParent, bool use64View,
                                        const app_t& app);

// The machine's profile key and each key below it down to the entry, each
// opened itself in the view RegisterLoader writes, pass
// KeyLetsOnlyAdministratorsChange; keys not there pass.
[[nodiscard]] bool MachineEntryKeysPass(const char* regKey, const char* appsParent, bool use64View,
                                        const app_t& app, ChangeRefusal& why);
