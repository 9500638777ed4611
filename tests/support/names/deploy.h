#pragma once
// The deployment tool's verbs by name, so that a failed comparison says
// which one it got.

#include <ostream>

#include "deploy/command_line.h"

inline std::ostream& operator<<(std::ostream& os, Verb verb) {
    switch (verb) {
        case Verb::None:
            return os << "None";
        case Verb::Help:
            return os << "Help";
        case Verb::Prepare:
            return os << "Prepare";
        case Verb::Check:
            return os << "Check";
        case Verb::Remove:
            return os << "Remove";
    }
    return os << "Verb(" << static_cast<int>(verb) << ")";
}
