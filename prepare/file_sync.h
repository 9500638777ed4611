#pragma once
// Keeps the add-on's runtime files in the CAD's installation folder: each is
// copied from the add-on's own folder when it is missing there or, where
// asked, stale.

#include <cstdio>

// Copies what is left of `from` into `to`, a block at a time, and flushes
// `to`. True when the end of `from` was reached and every byte was handed to
// the system; false on a read or write error (a full disk among them), and
// on a read that ends short without reaching the end, so a failing source
// can never keep the copy going.
[[nodiscard]] bool CopyStreamData(FILE* from, FILE* to);

// Brings <destFolder>\<fileName> in line with <srcFolder>\<fileName>. The
// destination is up to date when it is at least as new as the source and of
// the same size; a stale one is replaced only with `replaceStale`; a missing
// one is always copied. A missing source means there is nothing to copy.
//
// The copy is written beside the destination and only then put in its place,
// so a copy that fails part-way leaves the old destination as it was. False
// when a copy was needed and could not be made whole: the source cannot be
// read, the destination cannot be written or replaced (in use, a folder in
// its place, no rights), or a path does not fit its 256-byte buffer.
[[nodiscard]] bool SyncFile(const char* destFolder, const char* srcFolder, const char* fileName,
                            bool replaceStale);

// Synchronises the add-on's assemblies and "acad.exe.config" from
// `runtimeFolder` (relative to the launcher's folder) into `cadLocation`,
// replacing stale copies. Every file is tried; true only if all succeeded.
[[nodiscard]] bool SyncRuntimeFiles(const char* cadLocation, const char* runtimeFolder);

// Puts "zwcad.exe.config" from "..\dotnet" into `cadLocation` when the CAD
// folder has none; an existing one is the host's own and is never replaced.
[[nodiscard]] bool SyncHostConfig(const char* cadLocation);
