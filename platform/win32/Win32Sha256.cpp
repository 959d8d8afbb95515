/*
 * Computes the SHA-256 digest of a byte range with the Windows CNG (bcrypt) API and returns it as
 * 64 lowercase hex digits, or an empty string if any step fails. TAlgorithm and THash own the
 * provider and hash handles and release them on every return path. Input is fed in chunks of at
 * most 2^30 bytes so each length fits the ULONG the call takes.
 */
#include "platform/Sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cstdint>

namespace cv {

namespace {

struct TAlgorithm {
    BCRYPT_ALG_HANDLE Handle = nullptr;
    ~TAlgorithm() {
        if (Handle)
            ::BCryptCloseAlgorithmProvider(Handle, 0);
    }
};

struct THash {
    BCRYPT_HASH_HANDLE Handle = nullptr;
    ~THash() {
        if (Handle)
            ::BCryptDestroyHash(Handle);
    }
};

// Same test as NT_SUCCESS: warnings and errors are negative.
bool Succeeded(NTSTATUS status) {
    return status >= 0;
}

} // namespace

std::string Sha256Hex(std::string_view bytes) {
    TAlgorithm algorithm;
    if (!Succeeded(
            ::BCryptOpenAlgorithmProvider(&algorithm.Handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return {};
    // The hash object's memory is the provider's own (allowed from Windows 7 on).
    THash hash;
    if (!Succeeded(::BCryptCreateHash(algorithm.Handle, &hash.Handle, nullptr, 0, nullptr, 0, 0)))
        return {};
    size_t done = 0;
    while (done < bytes.size()) {
        const ULONG n = static_cast<ULONG>(std::min<size_t>(bytes.size() - done, 1u << 30));
        auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + done));
        if (!Succeeded(::BCryptHashData(hash.Handle, data, n, 0)))
            return {};
        done += n;
    }
    uint8_t digest[32];
    if (!Succeeded(::BCryptFinishHash(hash.Handle, digest, sizeof digest, 0)))
        return {};
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : digest) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

} // namespace cv
