#pragma once
// What the suite wrote on a machine that the machine itself cannot tell
// from the host's own: each version of "zwcad.exe.config" it put into a CAD
// folder, and each profile "Applications" key it made. A later run takes
// the host's configuration for the suite's only by this record, so a
// host's own file is never replaced nor deleted, and removal deletes an
// empty "Applications" key only when the suite made it.
//
// Kept under HKEY_LOCAL_MACHINE\SOFTWARE\Brassel\Ondrel v7\Deployment, in
// this build's registry view: ZWCAD reads nothing there, only
// administrators may write there, and the record outlives the entry (the
// host's configuration belongs to a CAD folder, which two profiles may
// share, and removal deletes the entry first).

#include "common/paths.h"
#include "common/sha256.h"
#include "common/suite_names.h"
#include "prepare/file_sync.h"

// The key of the record, and its two keys: one value per CAD folder (the
// digests of the versions of "zwcad.exe.config" written there, a
// REG_MULTI_SZ, oldest first), and one per "Applications" key made (a
// REG_DWORD 1, named after the key).
#define ONDREL_RECORD_KEY \
    "SOFTWARE\\" ONDREL_MAKER_NAME "\\" ONDREL_SUITE_NAME "\\" ONDREL_RECORD_KEY_NAME
constexpr const char* kRecordKey = ONDREL_RECORD_KEY;
constexpr const char* kHostConfigRecordKey = ONDREL_RECORD_KEY "\\" ONDREL_HOST_CONFIG_RECORD_NAME;
constexpr const char* kMadeKeysRecordKey = ONDREL_RECORD_KEY "\\" ONDREL_MADE_KEYS_RECORD_NAME;
// The most versions kept for one folder; past it the oldest is forgotten.
constexpr size_t kRecordedVersions = 32;

// The SHA-256 of the file's bytes, read a block at a time. False, logged,
// when it cannot be read whole.
[[nodiscard]] bool DigestOfFile(const char* path, char (&digest)[kDigestTextCapacity]);

// Adds `digest` to the versions recorded for `cadFolder` (letter case and
// a trailing backslash aside). False, logged, when it cannot be written.
[[nodiscard]] bool RecordHostConfigCopy(const char* cadFolder, const char* digest);
// `digest` is among the versions recorded for `cadFolder`.
[[nodiscard]] bool HostConfigCopyRecorded(const char* cadFolder, const char* digest);
// Forgets every version recorded for `cadFolder`; the record's keys go once
// they hold nothing.
void ForgetHostConfigCopies(const char* cadFolder);

// `keyName` ("<profile key>\Applications", as the log names it) was made
// by the suite.
[[nodiscard]] bool RecordKeyMade(const char* keyName);
[[nodiscard]] bool KeyMadeRecorded(const char* keyName);
void ForgetKeyMade(const char* keyName);

// What a CAD folder's "zwcad.exe.config" is to the suite.
enum class HostConfigCopy {
    Missing,        // none there
    Current,        // the bytes of the suite's own
    SuitesEarlier,  // a version the suite recorded writing there, not the current one
    HostsOwn,       // anything else (no record of it, a folder): never touched
    Unreadable,     // it or the suite's could not be read (logged)
};
[[nodiscard]] HostConfigCopy HostConfigCopyIn(const char* cadFolder, const char* srcFolder);

// Whether a preparation keeps a copy of the suite's earlier version.
enum class EarlierHostConfig {
    Keep,     // the launcher: any copy there is kept, as ZWCAD may have its own
    Replace,  // the deployment tool: the suite's earlier copy gives way to the current one
};

// Puts "zwcad.exe.config" from `srcFolder` into `cadFolder` when there is
// none, and with Replace in place of the suite's earlier version. What it
// writes is recorded first: always with Replace, and with Keep when the
// process is privileged (a standard user's launcher cannot write there; its
// copy stays unrecorded, and so the host's). True when nothing failed.
[[nodiscard]] bool SyncHostConfigFile(const char* cadFolder, const char* srcFolder,
                                      EarlierHostConfig earlier);

// Deletes the folder's "zwcad.exe.config" only when it is a version the
// suite recorded writing there, and forgets the folder's versions unless
// that failed; what interrupted copies left beside it goes in any case.
[[nodiscard]] CopyRemoval RemoveHostConfigCopy(const char* cadFolder, const char* srcFolder);
