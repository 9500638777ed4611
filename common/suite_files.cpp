#include "common/suite_files.h"

#include "common/text.h"

bool FileInFolder(const char* folder, const char* fileName, char (&path)[kPathCapacity]) {
    return CopyText(path, folder) && PathJoin(path, fileName);
}

bool ModuleFilePath(const char* launcherFolder, const char* module, const char* extension,
                    char (&path)[kPathCapacity]) {
    return FileInFolder(launcherFolder, module, path) && AppendText(path, extension);
}

bool RuntimeSourceFolder(const char* launcherFolder, const char* runtimeFolder,
                         char (&folder)[kPathCapacity]) {
    return FileInFolder(launcherFolder, runtimeFolder, folder);
}

bool PartialCopyName(const char* destPath, int index, char* out, size_t capacity) {
    if (index < 0 || index >= kPartialNames) {
        return false;
    }
    char suffix[3] = {'~', '\0', '\0'};
    if (index > 0) {
        suffix[1] = static_cast<char>('0' + index);
    }
    return CopyText(out, capacity, destPath) && AppendText(out, capacity, suffix);
}

size_t PreparedFiles(const char* runtimeFolder, bool withHostConfig,
                     PreparedFile (&files)[kPreparedFileCapacity]) {
    size_t count = 0;
    for (const SuiteFile& file : kSuiteFiles) {
        if (!file.hostConfig) {
            files[count++] = {runtimeFolder, file.name, true, false};
        } else if (withHostConfig) {
            files[count++] = {kRuntimeFolder, file.name, false, true};
        }
    }
    return count;
}

bool SourcePathsFit(const char* launcherFolder, const char* runtimeFolder, bool withHostConfig) {
    char path[kPathCapacity];
    if (!ModuleFilePath(launcherFolder, kMenuModuleName, kMenuModuleExtension, path) ||
        !ModuleFilePath(launcherFolder, kMenuModuleName, kMenuLoaderExtension, path)) {
        return false;
    }
    char source[kPathCapacity];
    if (!RuntimeSourceFolder(launcherFolder, runtimeFolder, source)) {
        return false;
    }
    PreparedFile files[kPreparedFileCapacity];
    const size_t count = PreparedFiles(runtimeFolder, withHostConfig, files);
    for (size_t i = 0; i < count; ++i) {
        if (!RuntimeSourceFolder(launcherFolder, files[i].folder, source) ||
            !FileInFolder(source, files[i].name, path)) {
            return false;
        }
    }
    return true;
}

namespace {

bool DestinationFits(const char* cadFolder, const char* fileName) {
    char dest[kPathCapacity];
    if (!FileInFolder(cadFolder, fileName, dest)) {
        return false;
    }
    for (int index = 0; index < kPartialNames; ++index) {
        char partial[kPartialPathCapacity];
        if (!PartialCopyName(dest, index, partial, sizeof(partial))) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool DestinationPathsFit(const char* cadFolder) {
    for (const SuiteFile& file : kSuiteFiles) {
        if (!DestinationFits(cadFolder, file.name)) {
            return false;
        }
    }
    return true;
}

LauncherFolderProblem ProblemOfLauncherFolder(const char* folder) {
    // Looked at first: a folder that is not whole would be found from
    // wherever the current directory is, whatever its length.
    if (!IsAbsoluteFolder(folder)) {
        return LauncherFolderProblem::NotWhole;
    }
    // The profiles the launcher starts are ZWCAD 2018's, prepared from
    // kRuntimeFolder with the host's configuration.
    if (!SourcePathsFit(folder, kRuntimeFolder, true)) {
        return LauncherFolderProblem::TooLong;
    }
    return LauncherFolderProblem::None;
}
