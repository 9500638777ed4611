#include "deploy/command_line.h"

#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "deploy/exit_code.h"

namespace {

struct VerbName {
    const char* name;
    Verb verb;
};

const VerbName kVerbs[] = {
    {"prepare", Verb::Prepare},
    {"check", Verb::Check},
    {"remove", Verb::Remove},
};

// "/?", "-h", and the help option in both spellings.
bool IsHelp(const char* argument) {
    return strcmp(argument, "/?") == 0 || EqualsIgnoringCase(argument, "-h") ||
           EqualsIgnoringCase(argument, "--help") || EqualsIgnoringCase(argument, "/help");
}

// The option's name without its "--" or "/", or nullptr for an argument
// that is not spelt as an option.
const char* OptionName(const char* argument) {
    if (argument[0] == '-' && argument[1] == '-') {
        return argument + 2;
    }
    if (argument[0] == '/') {
        return argument + 1;
    }
    // "-profile": spelt as an option, but not as one of ours.
    return argument[0] == '-' ? "" : nullptr;
}

Verb VerbNamed(const char* argument) {
    for (const VerbName& verb : kVerbs) {
        if (EqualsIgnoringCase(argument, verb.name)) {
            return verb.verb;
        }
    }
    return Verb::None;
}

// Keeps the first fault found: it is the one a person reads first.
void Fault(CommandLine& line, const char* problem, const char* argument) {
    if (line.problem == nullptr) {
        line.problem = problem;
        line.problemArgument = argument;
    }
}

// Takes the value that follows option `index` into `slot`; the index of
// the last argument used.
int TakeValue(int argc, const char* const* argv, int index, const char*& slot, CommandLine& line) {
    const char* option = argv[index];
    if (slot != nullptr) {
        Fault(line, "option given twice", option);
    }
    if (index + 1 >= argc || argv[index + 1][0] == '\0' || argv[index + 1][0] == '-') {
        Fault(line, "option without its value", option);
        return index;
    }
    if (slot == nullptr) {
        slot = argv[index + 1];
    }
    return index + 1;
}

// The usage fits a console of 80 columns, which adds no line of its own
// after a full one.
constexpr size_t kUsageWidth = 79;

// `text` from column `indent` on, its words wrapped at kUsageWidth, each
// following line indented as far.
void WriteWrapped(FILE* out, const char* text, int indent) {
    size_t column = static_cast<size_t>(indent);
    bool lineHoldsAWord = false;
    while (*text != '\0') {
        const size_t length = strcspn(text, " ");
        if (lineHoldsAWord && column + 1 + length > kUsageWidth) {
            fprintf(out, "\n%*s", indent, "");
            column = static_cast<size_t>(indent);
            lineHoldsAWord = false;
        }
        if (lineHoldsAWord) {
            fputc(' ', out);
            ++column;
        }
        fprintf(out, "%.*s", static_cast<int>(length), text);
        column += length;
        lineHoldsAWord = true;
        text += length;
        text += strspn(text, " ");
    }
    fputc('\n', out);
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    bool help = false;
    Verb verb = Verb::None;
    for (int i = 0; i < argc; ++i) {
        const char* argument = argv[i];
        if (IsHelp(argument)) {
            help = true;
            continue;
        }
        const char* option = OptionName(argument);
        if (option != nullptr && EqualsIgnoringCase(option, "profile")) {
            i = TakeValue(argc, argv, i, line.profile, line);
        } else if (option != nullptr && EqualsIgnoringCase(option, "log")) {
            i = TakeValue(argc, argv, i, line.logFile, line);
        } else if (option != nullptr) {
            Fault(line, "unknown option", argument);
        } else if (VerbNamed(argument) == Verb::None) {
            Fault(line, "unknown argument", argument);
        } else if (verb != Verb::None) {
            Fault(line, "more than one verb", argument);
        } else {
            verb = VerbNamed(argument);
        }
    }
    if (help) {
        line.verb = Verb::Help;
        line.problem = nullptr;
        line.problemArgument = nullptr;
        return line;
    }
    if (verb == Verb::None) {
        Fault(line, "no verb (prepare, check or remove)", nullptr);
    }
    line.verb = line.problem == nullptr ? verb : Verb::None;
    return line;
}

void WriteUsage(FILE* out, const char* program) {
    fprintf(out,
            "Usage: %s prepare [--profile KEY] [--log FILE]\n"
            "       %s check   [--profile KEY] [--log FILE]\n"
            "       %s remove  [--profile KEY] [--log FILE]\n"
            "       %s --help | /? | -h\n"
            "\n"
            "Makes the Ondrel v7 suite beside this program ready in ZWCAD 2018 for every\n"
            "user of this machine, checks it, or takes it out again. Options may also be\n"
            "spelt /profile and /log, in any letter case.\n"
            "\n"
            "  prepare  copies the suite's runtime files into each profile's ZWCAD folder,\n"
            "           then registers the suite machine-wide; starts nothing\n"
            "  check    writes nothing but its log; prints one line per profile and exits 0\n"
            "           only when every profile asked about is ready\n"
            "  remove   deletes the suite's entry, then the copies of its files that are\n"
            "           byte-identical to the suite's own (ZWCAD's held ones at a later run)\n"
            "  --profile KEY  only the profile of that key name (for example Default)\n"
            "  --log FILE     the log to append to, instead of\n"
            "                 %%ProgramData%%\\Brassel\\Ondrel v7\\deploy.log\n"
            "\n"
            "Exit codes, the most serious first when several apply:\n",
            program, program, program, program);
    for (const ExitCodeMeaning& row : kExitCodes) {
        const int written = fprintf(out, "  %-4d  ", row.code);
        WriteWrapped(out, row.meaning, written > 0 ? written : 0);
    }
}
