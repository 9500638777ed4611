#include "deploy/output.h"

#include <cstdio>

namespace {

// More than the usage text or the lines of one profile take.
constexpr size_t kStreamBuffer = 8 * 1024;

}  // namespace

void BufferOutput() {
    // A stream that cannot be given a buffer keeps writing without one:
    // slower, and the same text.
    (void)setvbuf(stdout, nullptr, _IOFBF, kStreamBuffer);
    (void)setvbuf(stderr, nullptr, _IOFBF, kStreamBuffer);
}

void FlushOutput() {
    fflush(stdout);
    fflush(stderr);
}
