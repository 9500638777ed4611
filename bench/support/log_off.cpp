// The diagnostic log compiled out, for the benchmark's copy of the launcher
// that measures what the log costs. The product never links this.
#include "common/log.h"

void LogLine(const char*, ...) {}

void LogError(unsigned long, const char*, ...) {}

void LogWideText(const char*, const wchar_t*) {}

void LogClose() {}
