#pragma once
// The add-on's application entry in a host profile: ZWCAD loads every module
// listed under a profile's "Applications" key. The entry is looked for in the
// current user's copy of the profile and written into the machine-wide one.

#include <windows.h>

#include <cstddef>

#include "common/paths.h"

// Names one application entry. The caller owns both texts.
struct app_t {
    const char* appName;  // name of the entry key under "Applications"
    const char* module;   // base name of the module file, no folder, no extension
};

// True when HKEY_CURRENT_USER\<regKey>\<appsParent>\Applications\<appName>
// holds "LOADCTRLS" as a REG_DWORD and "LOADER" as a REG_SZ naming
// "<launcher folder>\<module>.zrx" (ASCII letters in any case). With
// `use64View` the 64-bit registry view is read whatever the build. False as
// well when the launcher's folder or a path built from it does not fit its
// 256-byte buffer.
[[nodiscard]] bool IsLoaderRegistered(const char* regKey, const char* appsParent, bool use64View,
                                      const app_t& app);

// Writes the entry under HKEY_LOCAL_MACHINE\<regKey>: "LOADCTRLS" = 2 and
// "LOADER" = "<launcher folder>\<module>.dll". An entry that already holds
// these as MachineEntryIsCurrent takes them is read with read access only
// and left as it is, in its own letter case: true without asking for
// write access. Otherwise the profile key must exist;
// the keys below it are created when missing. True when both values were
// set, and also when the module file does not exist (then no entry key is
// made, though a missing "Applications" key is). False when a key cannot be
// opened or created, a value cannot be set, or the module's path does not
// fit its 256-byte buffer; in the last case nothing is opened or created.
[[nodiscard]] bool RegisterLoader(const char* regKey, const char* appsParent, bool use64View,
                                  const app_t& app);

// The path RegisterLoader stores in "LOADER": "<launcher folder>\<module>.dll".
// False when it does not fit.
[[nodiscard]] bool ModulePathToRegister(const app_t& app, char (&path)[kPathCapacity]);

// A "LOADER" value, as its query returned it (`size` bytes of `data`, of
// type `type`), names `modulePath` as a write stores it: a REG_SZ of the
// path and exactly one terminating zero, its ASCII letters in any case.
// Windows keeps a path as typed, so one folder reached by two spellings is
// one module: the entry another spelling wrote is left as it is.
[[nodiscard]] bool LoaderNamesModule(DWORD type, const BYTE* data, DWORD size,
                                     const char* modulePath);

// A "LOADER" value names `modulePath` in a spelling a host reads: as
// LoaderNamesModule takes it, or a REG_EXPAND_SZ whose expansion (within
// kPathCapacity, never cut) it takes so. What removal recognises as this
// suite's entry.
[[nodiscard]] bool LoaderReadsAsModule(DWORD type, const BYTE* data, DWORD size,
                                       const char* modulePath);

// HKEY_LOCAL_MACHINE\<regKey>\<appsParent>\Applications\<appName> holds what
// RegisterLoader writes: "LOADCTRLS" the REG_DWORD 2 (4 bytes) and "LOADER"
// naming the module as LoaderNamesModule takes it. Read with read access
// only, in the registry view RegisterLoader would write. False as well when
// the module's path does not fit its buffer.
[[nodiscard]] bool MachineEntryIsCurrent(const char* regKey, const char* appsParent, bool use64View,
                                         const app_t& app);

// What became of the machine's entry on removal.
enum class EntryRemoval {
    Removed,    // it named this suite's module; its two values, and the key when left empty, went
    NotThere,   // there was none
    KeptOther,  // it names another module (another copy of the suite): kept
    Failed,     // it could not be read or deleted
};

// Deletes "LOADER" and "LOADCTRLS" of the machine's entry
// (HKEY_LOCAL_MACHINE, <regKey>, <appsParent>, "Applications", <appName>)
// when its LOADER names this suite's "<program folder>\<module>.dll" as
// LoaderReadsAsModule takes it (the test RegisterLoader's read makes, or
// an expandable text that expands to it), and then the entry key itself
// when nothing else is left in it. "Applications" and the profile key are never deleted, nor
// anything else in them. Read first: a machine without the entry needs no
// rights to stay so.
[[nodiscard]] EntryRemoval RemoveLoader(const char* regKey, const char* appsParent, bool use64View,
                                        const app_t& app);
