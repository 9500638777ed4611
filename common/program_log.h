#pragma once
// The first lines of a program's diagnostic log: which program runs, from
// where, as whom and with which rights. Every program of the suite starts
// its log so.

// `program` and `version` name the build; then its folder, the user and
// whether the process holds administrator rights.
void LogProgramStart(const char* program, const char* version);
