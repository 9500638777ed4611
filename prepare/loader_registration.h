#pragma once
// The add-on's application entry in a host profile: ZWCAD loads every module
// listed under a profile's "Applications" key. The entry is looked for in the
// current user's copy of the profile and written into the machine-wide one.

#include "common/paths.h"

// Names one application entry. The caller owns both texts.
struct app_t {
    const char* appName;  // name of the entry key under "Applications"
    const char* module;   // base name of the module file, no folder, no extension
};

// The module's file that the machine's entry names:
// "<program folder>\<module>.dll". False when it does not fit.
[[nodiscard]] bool RegisteredModulePath(const app_t& app, char (&path)[kPathCapacity]);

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
// exactly these (a REG_DWORD 2, and a REG_SZ of the same bytes with its
// terminator) is read with read access only and left as it is: true without
// asking for write access. Otherwise the profile key must exist;
// the keys below it are created when missing. True when both values were
// set, and also when the module file does not exist (then no entry key is
// made, though a missing "Applications" key is). False when a key cannot be
// opened or created, a value cannot be set, or the module's path does not
// fit its 256-byte buffer; in the last case nothing is opened or created.
[[nodiscard]] bool RegisterLoader(const char* regKey, const char* appsParent, bool use64View,
                                  const app_t& app);

// The machine's entry already holds what RegisterLoader would write, so
// that it would write nothing: read with read access only. RegisterLoader
// decides by this very test.
[[nodiscard]] bool RegistrationIsCurrent(const char* regKey, const char* appsParent, bool use64View,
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
// when its LOADER names this suite's "<program folder>\<module>.dll",
// letter case aside, and then the entry key itself when nothing else is
// left in it. "Applications" and the profile key are never deleted, nor
// anything else in them. Read first: a machine without the entry needs no
// rights to stay so.
[[nodiscard]] EntryRemoval RemoveLoader(const char* regKey, const char* appsParent, bool use64View,
                                        const app_t& app);
