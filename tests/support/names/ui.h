#pragma once
// The user interface's results by name, so that a failed comparison says
// which one it got.

#include <ostream>

#include "ui/repair_request.h"

inline std::ostream& operator<<(std::ostream& os, RequestKind kind) {
    switch (kind) {
        case RequestKind::None:
            return os << "None";
        case RequestKind::Prepare:
            return os << "Prepare";
        case RequestKind::Malformed:
            return os << "Malformed";
    }
    return os << "RequestKind(" << static_cast<int>(kind) << ")";
}
