#include "prepare/step_failures.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

#include "common/log.h"
#include "common/scoped.h"
#include "common/text.h"
#include "prepare/suite_trust.h"

namespace {
StepFailures* g_current = nullptr;

bool IsSharingError(unsigned long error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_USER_MAPPED_FILE;
}

// An image loaded by a running program cannot be deleted or replaced, and
// the system says "access denied" for it; an open for writing that shares
// nothing shows it as what it is, a file in use.
bool HeldByAnotherProgram(const char* path) {
    unique_hfile probe(CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    return !probe && IsSharingError(GetLastError());
}
}  // namespace

FileFault FileFaultOf(unsigned long error, const char* path) {
    if (IsSharingError(error)) {
        return FileFault::InUse;
    }
    if (error != ERROR_ACCESS_DENIED) {
        return FileFault::Other;
    }
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            (attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
            return FileFault::Folder;
        }
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            return FileFault::ReadOnly;
        }
    }
    return HeldByAnotherProgram(path) ? FileFault::InUse : FileFault::Rights;
}

const char* FileFaultText(FileFault fault) {
    switch (fault) {
        case FileFault::Folder:
            return "a folder stands where a file belongs";
        case FileFault::ReadOnly:
            return "the file is read-only";
        case FileFault::InUse:
        case FileFault::Rights:
        case FileFault::Other:
            break;
    }
    return nullptr;
}

StepFailures::StepFailures() : previous_(g_current) {
    g_current = this;
}

StepFailures::~StepFailures() {
    g_current = previous_;
}

void StepFailures::Note(unsigned long error) {
    if (error == ERROR_ACCESS_DENIED) {
        accessDenied_ = true;
    } else if (IsSharingError(error)) {
        fileInUse_ = true;
    } else {
        NoteOther(error, "", nullptr);
    }
}

void StepFailures::NoteFile(unsigned long error, const char* path, FileFault fault) {
    switch (fault) {
        case FileFault::InUse:
            fileInUse_ = true;
            NoteHeld(path);
            break;
        case FileFault::Rights:
            accessDenied_ = true;
            break;
        case FileFault::Folder:
        case FileFault::ReadOnly:
        case FileFault::Other:
            NoteOther(error, path, FileFaultText(fault));
            break;
    }
}

void StepFailures::NoteOther(unsigned long error, const char* path, const char* text) {
    if (!other_) {
        otherError_ = error;
        otherText_ = text;
        if (!CopyText(otherPath_, path)) {
            otherPath_[0] = '\0';
        }
    }
    other_ = true;
}

void StepFailures::NoteHeld(const char* path) {
    for (size_t i = 0; i < heldCount_; ++i) {
        if (EqualsIgnoringCase(held_[i], path)) {
            return;
        }
    }
    if (heldCount_ < kHeldFileCapacity && CopyText(held_[heldCount_], path)) {
        ++heldCount_;
    }
}

namespace {

// One step's line, formatted whole: one character more than a log line
// holds, so that the log still cuts and marks a line too long for it.
using StepLine = char[kLogLineCapacity + 1];

void FormatLine(StepLine& line, const char* format, va_list args) {
    if (vsnprintf(line, sizeof(line), format, args) < 0) {
        line[0] = '\0';
    }
}

void LogStepLine(unsigned long error, const char* line) {
    if (error != ERROR_SUCCESS) {
        LogError(error, "%s", line);
    } else {
        LogLine("%s", line);
    }
}

}  // namespace

void StepFailed(unsigned long error, const char* format, ...) {
    if (g_current != nullptr) {
        g_current->Note(error);
    }
    StepLine line;
    va_list args;
    va_start(args, format);
    FormatLine(line, format, args);
    va_end(args);
    LogStepLine(error, line);
}

FileFault FileStepFailed(unsigned long error, const char* path, const char* format, ...) {
    const FileFault fault = FileFaultOf(error, path);
    if (g_current != nullptr) {
        g_current->NoteFile(error, path, fault);
    }
    StepLine line;
    va_list args;
    va_start(args, format);
    FormatLine(line, format, args);
    va_end(args);
    // The system says "access denied" for a loaded image: what it is, is told instead.
    if (fault == FileFault::InUse && error == ERROR_ACCESS_DENIED) {
        LogLine("%s: in use by another program (a loaded image)", line);
    } else if (FileFaultText(fault) != nullptr) {
        LogLine("%s: %s", line, FileFaultText(fault));
    } else {
        LogStepLine(error, line);
    }
    return fault;
}

void SourceRefused(const char* format, ...) {
    if (g_current != nullptr) {
        g_current->untrustedSource_ = true;
    }
    StepLine line;
    va_list args;
    va_start(args, format);
    FormatLine(line, format, args);
    va_end(args);
    LogLine("%s", line);
}

void UseRefused(const ChangeRefusal& why) {
    if (g_current != nullptr && !g_current->refused_) {
        g_current->refused_ = true;
        g_current->refusal_ = why;
    }
    LogRefusal(why);
}
