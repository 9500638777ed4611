#pragma once
// What this process's own token says, each part read once: its user, its
// groups and its elevation type. The start's log names the process's rights
// and the trust checks judge objects against its account; each reading the
// token itself cost a start more calls to the system. The user is read only
// when first asked for.

#include <windows.h>

class ProcessToken {
public:
    // The token's user; null when the token or its user could not be read.
    [[nodiscard]] PSID user() const;
    // Its groups; null when they could not be read.
    [[nodiscard]] const TOKEN_GROUPS* groups() const { return groups_; }
    // Its elevation type; false when it could not be read.
    [[nodiscard]] bool elevation(TOKEN_ELEVATION_TYPE& type) const;

private:
    friend const ProcessToken& ThisProcessToken();
    // Reads in place: the groups point into this object's own storage, so
    // it is never copied.
    ProcessToken();
    ProcessToken(const ProcessToken&) = delete;
    ProcessToken& operator=(const ProcessToken&) = delete;
    ~ProcessToken();

    void ReadGroups();

    // Room for a TOKEN_USER and its SID, aligned for it.
    alignas(8) mutable BYTE userBuffer_[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
    mutable bool userLooked_ = false;
    mutable bool userRead_ = false;
    // The groups of an ordinary token fit here; a token with more gets a
    // block of the size it gave.
    alignas(8) BYTE usualGroups_[2048] = {};
    HLOCAL largeGroups_ = nullptr;
    const TOKEN_GROUPS* groups_ = nullptr;
    TOKEN_ELEVATION_TYPE elevation_ = TokenElevationTypeDefault;
    bool elevationRead_ = false;
};

// This process's token, read on first use.
const ProcessToken& ThisProcessToken();
