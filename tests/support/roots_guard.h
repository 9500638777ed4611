#pragma once
// Puts the two settings roots back as they were when the guard was made:
// the launcher's operations repoint them, and a test that ran one must not
// leave the next test to start from where it ended. Header-only, for the
// test programs that link the settings layer.

#include "settings/config_roots.h"

namespace testroots {

class RootsGuard {
public:
    RootsGuard() : root_(g_configRoot), defRoot_(g_configDefRoot) {}
    ~RootsGuard() {
        g_configRoot = root_;
        g_configDefRoot = defRoot_;
    }
    RootsGuard(const RootsGuard&) = delete;
    RootsGuard& operator=(const RootsGuard&) = delete;

private:
    const char* root_;
    const char* defRoot_;
};

}  // namespace testroots
