#include "deploy/command_line.h"

#include <cstdio>
#include <cstring>

#include "common/suite_names.h"
#include "common/suite_names.h"
#include "common/text.h"
#include "deploy/exit_code.h"

namespace {

// The verbs, in the usage's order, with what the usage says of each.
struct VerbName {
    const char* name;
    Verb verb;
    const char* help;
};

const VerbName kVerbs[] = {
    {"prepare", Verb::Prepare,
     "copies the suite's runtime files into each profile's ZWCAD folder, then registers the "
     "suite machine-wide; starts nothing"},
    {"check", Verb::Check,
     "writes nothing but its log; prints one line per profile and exits 0 only when every "
     "profile asked about is ready"},
    {"remove", Verb::Remove,
     "deletes the suite's entry, then the copies of its files that are byte-identical to the "
     "suite's own (ZWCAD's held ones at a later run)"},
};

// The options, each taking the next argument as its value: the name, the
// value's name and what the usage says of it (and, on a line of its own,
// what holds without it).
struct OptionName {
    const char* name;
    const char* CommandLine::*slot;
    const char* value;
    const char* help;
    const char* otherwise;
};

const OptionName kOptions[] = {
    {"profile", &CommandLine::profile, "KEY",
     "only the profile of that key name (for example Default)", nullptr},
    {"log", &CommandLine::logFile, "FILE", "the log to append to, instead of",
     "%ProgramData%\\" ONDREL_MAKER_NAME "\\" ONDREL_SUITE_NAME "\\deploy.log"},
};

// How the usage lines up: a verb's column in the synopsis, and where the
// help of a verb and of an option starts.
constexpr int kVerbColumn = 7;
constexpr int kVerbHelpIndent = 11;
constexpr int kOptionHelpIndent = 17;

// "/?", "-h", and the help option in both spellings.
bool IsHelp(const char* argument) {
    return strcmp(argument, "/?") == 0 || EqualsIgnoringCase(argument, "-h") ||
           EqualsIgnoringCase(argument, "--help") || EqualsIgnoringCase(argument, "/help");
}

// The option's name without its "--" or "/", or nullptr for an argument
// that is not spelt as an option.
const char* OptionSpelt(const char* argument) {
    if (argument[0] == '-' && argument[1] == '-') {
        return argument + 2;
    }
    if (argument[0] == '/') {
        return argument + 1;
    }
    // "-profile": spelt as an option, but not as one of ours.
    return argument[0] == '-' ? "" : nullptr;
}

// The option `name` names, or nullptr for none of ours.
const OptionName* OptionNamed(const char* name) {
    for (const OptionName& option : kOptions) {
        if (EqualsIgnoringCase(name, option.name)) {
            return &option;
        }
    }
    return nullptr;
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
        const char* spelt = OptionSpelt(argument);
        const OptionName* option = spelt != nullptr ? OptionNamed(spelt) : nullptr;
        if (option != nullptr) {
            i = TakeValue(argc, argv, i, line.*(option->slot), line);
        } else if (spelt != nullptr) {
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

namespace {

// "Usage: <program> <verb> [--<option> <VALUE>]..." for each verb, then
// the help options.
void WriteSynopsis(FILE* out, const char* program) {
    const char* lead = "Usage: ";
    for (const VerbName& verb : kVerbs) {
        fprintf(out, "%s%s %-*s", lead, program, kVerbColumn, verb.name);
        for (const OptionName& option : kOptions) {
            fprintf(out, " [--%s %s]", option.name, option.value);
        }
        fputc('\n', out);
        lead = "       ";
    }
    fprintf(out, "%s%s --help | /? | -h\n\n", lead, program);
}

// The options' other spelling: "/profile and /log".
void WriteOtherSpellings(char* text, size_t capacity) {
    const size_t count = sizeof(kOptions) / sizeof(kOptions[0]);
    for (size_t i = 0; i < count; ++i) {
        const char* joint = i == 0 ? "" : i + 1 == count ? " and " : ", ";
        if (!AppendText(text, capacity, joint) || !AppendText(text, capacity, "/") ||
            !AppendText(text, capacity, kOptions[i].name)) {
            return;
        }
    }
}

}  // namespace

void WriteUsage(FILE* out, const char* program) {
    WriteSynopsis(out, program);
    char about[512] = "Makes the " ONDREL_SUITE_NAME
                      " suite beside this program ready in ZWCAD " ONDREL_CAD_RELEASE_TEXT
                      " for every user of this machine, checks it, or takes it out "
                      "again. Options may also be spelt ";
    WriteOtherSpellings(about, sizeof(about));
    (void)AppendText(about, sizeof(about), ", in any letter case.");
    WriteWrapped(out, about, 0);
    fputc('\n', out);
    for (const VerbName& verb : kVerbs) {
        const int written = fprintf(out, "  %-*s", kVerbHelpIndent - 2, verb.name);
        WriteWrapped(out, verb.help, written > 0 ? written : 0);
    }
    for (const OptionName& option : kOptions) {
        char spelt[64];
        if (!FormatText(spelt, sizeof(spelt), "--%s %s", option.name, option.value)) {
            continue;
        }
        fprintf(out, "  %-*s", kOptionHelpIndent - 2, spelt);
        WriteWrapped(out, option.help, kOptionHelpIndent);
        if (option.otherwise != nullptr) {
            fprintf(out, "%*s%s\n", kOptionHelpIndent, "", option.otherwise);
        }
    }
    fprintf(out, "\nExit codes, the most serious first when several apply:\n");
    for (const ExitCodeMeaning& row : kExitCodes) {
        const int written = fprintf(out, "  %-4d  ", row.code);
        WriteWrapped(out, row.meaning, written > 0 ? written : 0);
    }
}
