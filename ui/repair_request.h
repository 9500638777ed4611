#pragma once
// The command line of the copy that the chooser starts with an administrator's
// rights to repair one profile. That copy only prepares the profile named
// here, found again by its own discovery; it starts nothing and answers with
// its exit code. The user's own launcher, which waits for it, then starts ZWCAD.
//
// The whole tail is one word: the switch and the profile's name, byte by byte
// in hexadecimal, e.g. /preparar:5A5743... A name is registry content: spelled
// in hexadecimal it holds no space, quote or backslash, so it needs no quoting
// and cannot change what the rest of the command line means. A tail that
// begins with the switch and is anything but one well-formed request is
// refused, never read as an ordinary start.

#include <cstddef>

#include "hosts/cad_t.h"

// The switch, matched without regard to case.
constexpr char kPrepareSwitch[] = "/preparar:";

// The switch, two digits for each byte of the longest name, the terminator.
constexpr size_t kPrepareRequestCapacity =
    sizeof(kPrepareSwitch) - 1 + 2 * (kCadTextCapacity - 1) + 1;

// What the copy answers. Any other exit code (a crash, a start that never
// reached the profiles) means the profile may not be ready either.
enum PrepareAnswer : int {
    kPreparedReady = 0,
    kPreparedNotReady = 1,
    kPrepareRefused = 2,  // the tail is no request, or names no profile found
};

// The tail that asks a copy to prepare the profile named `name`. False when
// the name is empty or longer than a profile's name may be.
[[nodiscard]] bool FormatPrepareRequest(const char* name, char (&out)[kPrepareRequestCapacity]);

enum class RequestKind {
    None,       // an ordinary start: the tail does not begin with the switch
    Prepare,    // `name` holds the profile to prepare
    Malformed,  // it begins with the switch, but is no request this program makes
};

// Reads a command-line tail (nullptr reads as empty). Blanks around the
// request are allowed; `name` is empty unless the result is Prepare.
[[nodiscard]] RequestKind ReadPrepareRequest(const char* tail, char (&name)[kCadTextCapacity]);
