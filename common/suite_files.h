#pragma once
// The add-on suite's own files: their names, where the launcher finds them
// from its own folder, where it puts them in a CAD folder, and whether every
// one of those paths fits the launcher's file-path buffers. The paths are
// built here, by the very joins the registration and the copies use, so a
// check made before the work and the work itself can never disagree.

#include <cstddef>

#include "common/paths.h"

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

// The runtime files, in the order they are copied, and the host's .NET
// configuration file, which always comes from kRuntimeFolder.
constexpr const char* const kRuntimeFileNames[] = {
    "ejesOndrel7.dll",        "proyectoOndrel7.dll", "puntosOndrel7.dll",
    "superficiesOndrel7.dll", "WMSOndrel7.dll",      "acad.exe.config",
};
constexpr const char* kHostConfigName = "zwcad.exe.config";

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
