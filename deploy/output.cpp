#include "deploy/output.h"

#include <cstdarg>
#include <cstdio>

#include "common/log.h"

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

void ReportLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    LogLineArgs(format, again);
    va_end(again);
    va_end(args);
}

void FlushOutput() {
    fflush(stdout);
    fflush(stderr);
}
