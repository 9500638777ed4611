#pragma once
// The first lines of a program's diagnostic log: which program runs, from
// where, as whom and with which rights. Every program of the suite starts
// its log so.

// `program` is the build's name for its file, without ".exe".
void LogProgramStart(const char* program, const char* version);
