#include "common/process_token.h"

#include "common/scoped.h"

namespace {

// What GetCurrentProcessToken() gives from Windows 8 on, a handle that
// needs no opening; the headers declare it only for programs that require
// Windows 8, and this one still starts on Windows 7.
HANDLE OwnTokenPseudoHandle() {
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));
}

// Reads one class of this process's token into `buffer`. The token is asked
// through the handle the system gives every process for its own token,
// which costs no opening and no closing; where that handle is not known
// (before Windows 8) the token is opened for the one reading.
bool ReadOwnToken(TOKEN_INFORMATION_CLASS what, void* buffer, DWORD capacity, DWORD& length) {
    if (GetTokenInformation(OwnTokenPseudoHandle(), what, buffer, capacity, &length)) {
        return true;
    }
    if (GetLastError() != ERROR_INVALID_HANDLE) {
        return false;
    }
    unique_handle token;
    return OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()) &&
           GetTokenInformation(token.get(), what, buffer, capacity, &length);
}

}  // namespace

ProcessToken::ProcessToken() {
    ReadGroups();
    DWORD length = 0;
    elevationRead_ = ReadOwnToken(TokenElevationType, &elevation_, sizeof(elevation_), length);
}

ProcessToken::~ProcessToken() {
    if (largeGroups_ != nullptr) {
        LocalFree(largeGroups_);
    }
}

void ProcessToken::ReadGroups() {
    DWORD length = 0;
    if (ReadOwnToken(TokenGroups, usualGroups_, sizeof(usualGroups_), length)) {
        groups_ = reinterpret_cast<const TOKEN_GROUPS*>(usualGroups_);
        return;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return;
    }
    largeGroups_ = LocalAlloc(LMEM_FIXED, length);
    if (largeGroups_ != nullptr && ReadOwnToken(TokenGroups, largeGroups_, length, length)) {
        groups_ = static_cast<const TOKEN_GROUPS*>(largeGroups_);
    }
}

PSID ProcessToken::user() const {
    // Only a trust check or a lock of a privileged run asks who the user
    // is; a start that needs neither never reads it.
    if (!userLooked_) {
        userLooked_ = true;
        DWORD length = 0;
        userRead_ = ReadOwnToken(TokenUser, userBuffer_, sizeof(userBuffer_), length);
    }
    return userRead_ ? reinterpret_cast<const TOKEN_USER*>(userBuffer_)->User.Sid : nullptr;
}

bool ProcessToken::elevation(TOKEN_ELEVATION_TYPE& type) const {
    if (elevationRead_) {
        type = elevation_;
    }
    return elevationRead_;
}

const ProcessToken& ThisProcessToken() {
    // The programs' statics need no lock (one thread); its destructor only
    // frees memory.
    static const ProcessToken token;
    return token;
}
