#include "common/process_token.h"

#include "common/scoped.h"

ProcessToken::ProcessToken() {
    unique_handle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) {
        return;
    }
    DWORD length = 0;
    userRead_ = GetTokenInformation(token.get(), TokenUser, userBuffer_, sizeof(userBuffer_),
                                    &length) != FALSE;
    ReadGroups(token.get());
    elevationRead_ = GetTokenInformation(token.get(), TokenElevationType, &elevation_,
                                         sizeof(elevation_), &length) != FALSE;
}

ProcessToken::~ProcessToken() {
    if (largeGroups_ != nullptr) {
        LocalFree(largeGroups_);
    }
}

void ProcessToken::ReadGroups(HANDLE token) {
    DWORD length = 0;
    if (GetTokenInformation(token, TokenGroups, usualGroups_, sizeof(usualGroups_), &length)) {
        groups_ = reinterpret_cast<const TOKEN_GROUPS*>(usualGroups_);
        return;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return;
    }
    largeGroups_ = LocalAlloc(LMEM_FIXED, length);
    if (largeGroups_ != nullptr &&
        GetTokenInformation(token, TokenGroups, largeGroups_, length, &length)) {
        groups_ = static_cast<const TOKEN_GROUPS*>(largeGroups_);
    }
}

PSID ProcessToken::userSid() const {
    return reinterpret_cast<const TOKEN_USER*>(userBuffer_)->User.Sid;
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
