#include "prepare/step_failures.h"

#include <windows.h>

namespace {
StepFailures* g_current = nullptr;
}  // namespace

StepFailures::StepFailures() : previous_(g_current) {
    g_current = this;
}

StepFailures::~StepFailures() {
    g_current = previous_;
}

void StepFailures::Note(unsigned long error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
            accessDenied_ = true;
            break;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            fileInUse_ = true;
            break;
        default:
            if (!other_) {
                otherError_ = error;
            }
            other_ = true;
            break;
    }
}

void NoteStepFailure(unsigned long error) {
    if (g_current != nullptr) {
        g_current->Note(error);
    }
}

void NoteUntrustedSource() {
    if (g_current != nullptr) {
        g_current->NoteUntrustedSource();
    }
}
