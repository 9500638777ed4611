#pragma once
// SHA-256 of a byte stream, fed a block at a time, for telling one version
// of a file from another without keeping the file: the suite records the
// digest of what it wrote, and a later run knows its own copies by it.

#include <cstddef>
#include <cstdint>

// 64 hexadecimal digits, lower case, and the terminating zero.
constexpr size_t kDigestTextCapacity = 65;

class Sha256 {
public:
    Sha256();
    void Add(const void* data, size_t size);
    // Ends the digest; nothing may be added after it.
    void Finish(char (&text)[kDigestTextCapacity]);

private:
    void Compress(const uint8_t* block);

    uint32_t state_[8];
    uint8_t pending_[64];
    size_t pendingSize_ = 0;
    uint64_t totalBytes_ = 0;
};
