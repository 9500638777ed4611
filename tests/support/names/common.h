#pragma once
// The common layer's results by name, so that a failed comparison says
// which one it got.

#include <ostream>

#include "common/suite_files.h"

inline std::ostream& operator<<(std::ostream& os, LauncherFolderProblem problem) {
    switch (problem) {
        case LauncherFolderProblem::None:
            return os << "None";
        case LauncherFolderProblem::NotWhole:
            return os << "NotWhole";
        case LauncherFolderProblem::TooLong:
            return os << "TooLong";
    }
    return os << "LauncherFolderProblem(" << static_cast<int>(problem) << ")";
}
