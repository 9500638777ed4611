#pragma once
// Opening and creating registry keys into scoped owners.
//
// The key is opened into a local and handed to `key` only when the call
// succeeded; on failure `key` is left empty and the system's error code is
// the thread's last error, for a caller that says why.

#include <windows.h>

#include "common/scoped.h"

// Opens an existing key; never creates one.
[[nodiscard]] bool OpenKey(HKEY parent, const char* path, REGSAM access, unique_hkey& key);

// Creates the key (and any missing keys on its path), or opens it when it is there.
[[nodiscard]] bool CreateKey(HKEY parent, const char* path, REGSAM access, unique_hkey& key);

// Opens the key when it is there and creates it otherwise. Unlike CreateKey
// it never asks for the right to create a key that already exists, so a
// caller with access to the existing key alone still gets it.
[[nodiscard]] bool OpenOrCreateKey(HKEY parent, const char* path, REGSAM access, unique_hkey& key);

// The key itself, a registry link included, never what a link names: for
// a key whose security is then read through the handle.
[[nodiscard]] bool OpenKeyItself(HKEY parent, const char* path, REGSAM access, unique_hkey& key);
// Creates it or opens the key itself, as OpenKeyItself.
[[nodiscard]] bool CreateKeyItself(HKEY parent, const char* path, REGSAM access, unique_hkey& key);
// The key holds no value and no key below it. False when that cannot be read.
[[nodiscard]] bool KeyHoldsNothing(HKEY key);

// The system's error says only that the key, value or file is not there.
[[nodiscard]] bool IsAbsence(DWORD error);

// OpenKeyItself, or CreateKeyItself when it is not there.
[[nodiscard]] bool OpenOrCreateKeyItself(HKEY parent, const char* path, REGSAM access,
                                         unique_hkey& key);

// Keys of HKEY_LOCAL_MACHINE that a start opened itself (OpenKeyItself) and
// read from, held open for the rest of the process: what the start reads
// or judges of them later goes through the very key objects it read
// before, and needs no opening of its own. The system closes them as the
// process ends. One thread holds and asks at a time.
//
// Holds `key`, opened at `path` with `access`, in place of any key held for
// that path; with no room left, or a path too long to note, `key` stays the
// caller's.
void HoldMachineKey(const char* path, REGSAM access, unique_hkey& key);
// The key held for `path` (case ignored) with exactly `access`; null when
// none. The handle stays the holder's.
[[nodiscard]] HKEY HeldMachineKey(const char* path, REGSAM access);
// A key of its own for `path` under HKEY_LOCAL_MACHINE: a copy of the held
// one's handle, or else OpenKeyItself.
[[nodiscard]] bool OpenHeldOrItself(const char* path, REGSAM access, unique_hkey& key);
