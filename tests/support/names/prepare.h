/*
 * Prints five result enums of the preparation by enumerator name when a test streams them. Each
 * operator returns from inside its switch, so only a value that matches no case reaches the last
 * line, which prints the type and the number. The functions are inline so that several sources of
 * one test program can include them.
 */
#pragma once
// The preparation's results by name, so that a failed comparison says
// which one it got.

#include <ostream>

#include "prepare/config_record.h"
#include "prepare/file_sync.h"
#include "prepare/loader_registration.h"
#include "prepare/partial_copies.h"
#include "prepare/step_failures.h"

inline std::ostream& operator<<(std::ostream& os, PartialCopy result) {
    // With no default here, a compiler that checks switches over enums can warn when an enumerator
    // is added without a name.
    switch (result) {
        case PartialCopy::Opened:
            return os << "Opened";
        case PartialCopy::FolderRefusesNewFiles:
            return os << "FolderRefusesNewFiles";
        case PartialCopy::NoNameFree:
            return os << "NoNameFree";
    }
    // The cast is needed: streaming the enum itself would call this operator again without end. A
    // value of 7 prints as "PartialCopy(7)".
    return os << "PartialCopy(" << static_cast<int>(result) << ")";
}

// Shares the names Removed, NotThere and Failed with EntryRemoval, so the printed word alone does
// not say which of the two types was compared.
inline std::ostream& operator<<(std::ostream& os, CopyRemoval result) {
    switch (result) {
        case CopyRemoval::Removed:
            return os << "Removed";
        case CopyRemoval::NotThere:
            return os << "NotThere";
        case CopyRemoval::KeptDiffers:
            return os << "KeptDiffers";
        case CopyRemoval::Failed:
            return os << "Failed";
    }
    return os << "CopyRemoval(" << static_cast<int>(result) << ")";
}

inline std::ostream& operator<<(std::ostream& os, HostConfigCopy found) {
    switch (found) {
        case HostConfigCopy::Missing:
            return os << "Missing";
        case HostConfigCopy::Current:
            return os << "Current";
        case HostConfigCopy::SuitesEarlier:
            return os << "SuitesEarlier";
        case HostConfigCopy::HostsOwn:
            return os << "HostsOwn";
        case HostConfigCopy::Unreadable:
            return os << "Unreadable";
    }
    return os << "HostConfigCopy(" << static_cast<int>(found) << ")";
}

inline std::ostream& operator<<(std::ostream& os, EntryRemoval result) {
    switch (result) {
        case EntryRemoval::Removed:
            return os << "Removed";
        case EntryRemoval::NotThere:
            return os << "NotThere";
        case EntryRemoval::KeptOther:
            return os << "KeptOther";
        case EntryRemoval::Failed:
            return os << "Failed";
    }
    return os << "EntryRemoval(" << static_cast<int>(result) << ")";
}

inline std::ostream& operator<<(std::ostream& os, FileFault fault) {
    switch (fault) {
        case FileFault::InUse:
            return os << "InUse";
        case FileFault::Rights:
            return os << "Rights";
        case FileFault::Folder:
            return os << "Folder";
        case FileFault::ReadOnly:
            return os << "ReadOnly";
        // A real enumerator, unlike the numbered form below, which stands for a value with no
        // name.
        case FileFault::Other:
            return os << "Other";
    }
    return os << "FileFault(" << static_cast<int>(fault) << ")";
}
