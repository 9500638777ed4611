#pragma once
// The add-on suite's own files: their names, where the launcher finds them
// from its own folder, where it puts them in a CAD folder, and whether every
// one of those paths fits the launcher's file-path buffers. The paths are
// built here, by the very joins the registration and the copies use, so a
// check made before the work and the work itself can never disagree.

#include <cstddef>

#include "common/paths.h"
#include "common/suite_names.h"

// The menu module beside the launcher, as the machine's entry names it
// ("<folder>\Menu7.dll") and as a user's copy of a profile lists it
// ("<folder>\Menu7.zrx").
constexpr const char* kMenuModuleName = "Menu7";
constexpr const char* kMenuModuleExtension = ".dll";
constexpr const char* kMenuLoaderExtension = ".zrx";

// The runtime folders, relative to the launcher's folder: the newer .NET
// runtime's, and the older one's for the releases that run it.
constexpr const char* kRuntimeFolder = "..\\dotnet";
constexpr const char* kOlderRuntimeFolder = "..\\dotnet1.1";

// Every file a preparation may handle, in the order it handles them: the
// runtime files, which come from the profile's runtime folder and replace
// a stale copy, then the host's .NET configuration file, which always
// comes from kRuntimeFolder, only for the profiles of the newer runtime,
// and keeps a copy that is there (the record knows the suite's own). Every
// per-file step walks this table, so a file added here is handled by all.
struct SuiteFile {
    const char* name;
    bool hostConfig;
};
constexpr SuiteFile kSuiteFiles[] = {
    {"ejesOndrel7.dll", false},
    {"proyectoOndrel7.dll", false},
    {"puntosOndrel7.dll", false},
    {"superficiesOndrel7.dll", false},
    {"WMSOndrel7.dll", false},
    {"acad.exe.config", false},
    {ONDREL_HOST_CONFIG_FILE_NAME, true},
};
constexpr const char* kHostConfigName = ONDREL_HOST_CONFIG_FILE_NAME;
// The most files one preparation handles.
constexpr size_t kPreparedFileCapacity = sizeof(kSuiteFiles) / sizeof(kSuiteFiles[0]);

// One file of one preparation: the suite's folder it comes from (relative
// to the launcher's folder), its name, whether a stale copy is replaced,
// and whether it is the host's configuration.
struct PreparedFile {
    const char* folder;
    const char* name;
    bool replaceStale;
    bool hostConfig;
};

// The files of a preparation that takes its runtime files from
// `runtimeFolder` and, `withHostConfig`, handles the host's configuration,
// in its order; the count.
size_t PreparedFiles(const char* runtimeFolder, bool withHostConfig,
                     PreparedFile (&files)[kPreparedFileCapacity]);

// A copy in progress is written beside its destination under one of these
// many names: "<dest>~", then "<dest>~1" to "<dest>~9".
constexpr int kPartialNames = 10;
// Room for such a name: the destination's path and two characters more,
// which keeps it within the system's path limit whenever the destination's
// own path fits its buffer.
constexpr size_t kPartialPathCapacity = kPathCapacity + 2;

// "<folder>\<fileName>", joined by PathJoin. False when it does not fit.
[[nodiscard]] bool FileInFolder(const char* folder, const char* fileName,
                                char (&path)[kPathCapacity]);

// "<launcherFolder>\<module><extension>". False when it does not fit.
[[nodiscard]] bool ModuleFilePath(const char* launcherFolder, const char* module,
                                  const char* extension, char (&path)[kPathCapacity]);

// The runtime folder as the copies read from it: "<launcherFolder>\<runtimeFolder>",
// joined by PathJoin and left unresolved. False when it does not fit.
[[nodiscard]] bool RuntimeSourceFolder(const char* launcherFolder, const char* runtimeFolder,
                                       char (&folder)[kPathCapacity]);

// The name of index `index` (0 to kPartialNames - 1) among those a copy in
// progress of `destPath` may take. False when it does not fit `capacity`.
[[nodiscard]] bool PartialCopyName(const char* destPath, int index, char* out, size_t capacity);

// Every path a preparation builds from the launcher's folder fits: the menu
// module (both extensions), the runtime folder and each runtime file in it
// and, `withHostConfig`, the host's configuration file in kRuntimeFolder.
[[nodiscard]] bool SourcePathsFit(const char* launcherFolder, const char* runtimeFolder,
                                  bool withHostConfig);

// Every path a preparation writes in `cadFolder` fits: each runtime file
// and the host's configuration file, and every name a copy in progress of
// each may take.
[[nodiscard]] bool DestinationPathsFit(const char* cadFolder);

// What keeps a folder from serving as the launcher's own, where every file
// of the suite is found from.
enum class LauncherFolderProblem {
    None,
    NotWhole,  // not from a drive's root nor on a share ("UNC\server\...", "\bin")
    TooLong,   // some path of a ZWCAD 2018 profile's preparation does not fit
};

// The problem of `folder`, the launcher's folder as GetModuleDir gave it.
[[nodiscard]] LauncherFolderProblem ProblemOfLauncherFolder(const char* folder);
