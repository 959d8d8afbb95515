#pragma once
// What the sandbox's store reads of a certificate and of a private key file, and two readers
// of it: a small strict DER reader of its own, and OpenSSL.
//
// Reading a certificate with OpenSSL decodes its public key through OpenSSL's provider
// machinery, whose first use brings about 2 MB of the library's code into memory; the
// window reads the store when it first shows. The own reader takes the certificates and
// keys the store itself makes (RSA, the usual string and time types) and gives up on
// anything else — unusual or damaged alike — which the store then hands to OpenSSL, so
// what the store lists and shows is OpenSSL's answer either way.
#include "platform/CertificateStore.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cv::sandbox {

struct TCertFields {
    std::vector<uint8_t> Serial;                // the INTEGER's content octets, as encoded
    std::optional<std::string> Subject, Issuer; // the simple name format; none: unreadable
    std::optional<TSystemTime> NotBefore, NotAfter;
    enum TUsageKind : uint8_t {
        uk_Absent,     // no extended key usage extension
        uk_Listed,     // Usage holds its identifiers (dotted, 127 characters at most)
        uk_Unreadable, // not decodable, or more than one
    } UsageKind = uk_Absent;
    std::vector<std::string> Usage;
    // The public key's modulus and exponent without leading zeros; empty unless RSA.
    std::vector<uint8_t> RsaModulus, RsaExponent;

    bool operator==(const TCertFields&) const = default;
};

// The own reader: true when `der` is exactly one certificate in the forms it knows.
bool ReadCertificateDer(std::span<const uint8_t> der, TCertFields& out);

// The own reader of an unencrypted PKCS #8 PEM RSA private key ("BEGIN PRIVATE KEY"), as
// the store writes it: the public half, without leading zeros.
bool ReadRsaPrivateKeyPem(std::string_view pem, std::vector<uint8_t>& modulus,
                          std::vector<uint8_t>& exponent);

// The same with OpenSSL (defined with the store): what the store falls back to, and what
// the tests and the fuzz target hold the own reader to.
bool ReadCertificateOpenSsl(std::span<const uint8_t> der, TCertFields& out);
bool ReadRsaPrivateKeyOpenSsl(std::string_view pem, std::vector<uint8_t>& modulus,
                              std::vector<uint8_t>& exponent);

} // namespace cv::sandbox
