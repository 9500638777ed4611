#pragma once
// What the deployment tool was asked to do: one verb and its options, as a
// deployment system's command line gives them.

#include <cstdio>

enum class Verb {
    None,  // nothing asked: a wrong command line
    Help,
    Prepare,
    Check,
    Remove,
};

struct CommandLine {
    Verb verb = Verb::None;
    // The profile's key name ("Default"), or nullptr for every profile.
    // Both point into the arguments the program was given.
    const char* profile = nullptr;
    // The log file given with --log, or nullptr for the machine's own.
    const char* logFile = nullptr;
    // Why the command line is wrong, for standard error; nullptr when it is
    // not. `problemArgument` is the argument concerned, when there is one.
    const char* problem = nullptr;
    const char* problemArgument = nullptr;
};

// Reads `argc` arguments after the program's name. Verbs and options are
// taken in any letter case; an option is spelt "--name" or "/name" and
// takes the next argument as its value. A help option anywhere asks for
// help, whatever else the line holds: a person reading the usage wants
// nothing done. Otherwise the line is wrong (verb None, `problem` set) when
// it holds no verb or two, an argument that is neither a verb nor an
// option of ours, an option given twice, or an option without its value
// (a value may not be empty nor start with '-'). The whole line is read
// even after a fault, so that a well-formed --log is still honoured.
[[nodiscard]] CommandLine ParseCommandLine(int argc, const char* const* argv);

// `program` is the name the usage shows; the verbs and options, with what
// it says of each, come from the tables the line is read by, the exit
// codes from kExitCodes.
void WriteUsage(FILE* out, const char* program);
