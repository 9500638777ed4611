#pragma once
// The tool's standard output and error, which deployment agents capture
// and administrators read in a console.

// Gives both streams a buffer of their own. Left to itself, the C runtime
// writes to a console or to NUL unbuffered, and formatted printing then
// hands the system one letter per call: a line of a profile would cost as
// many system calls as it has letters. Call before anything is printed.
void BufferOutput();

// A message for the administrator, written alike to both places one looks:
// one line on standard error and the same line in the log. printf-style;
// the format ends without a line break.
void ReportLine(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Hands what both streams hold to the system, standard output first.
// Called after each profile's lines and at the end of the run, so that a
// console shows each profile as it is done, its lines of the two streams
// in the order they were printed.
void FlushOutput();
