// The sandbox store's own reader of certificates and private key files. Strict on purpose:
// anything it does not know exactly is left to OpenSSL, so it must never accept what
// OpenSSL would read differently (the fuzz target holds it to that).
#include "SandboxCertFields.h"

#include "SandboxCertText.h"
#include "core/Text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace cv::sandbox {

namespace {

using TBytes = std::span<const uint8_t>;

constexpr uint8_t TagBoolean = 0x01, TagInteger = 0x02, TagBitString = 0x03, TagOctetString = 0x04,
                  TagNull = 0x05, TagOid = 0x06, TagUtf8 = 0x0C, TagPrintable = 0x13, TagT61 = 0x14,
                  TagIa5 = 0x16, TagUtcTime = 0x17, TagGeneralizedTime = 0x18, TagBmp = 0x1E,
                  TagSequence = 0x30, TagSet = 0x31, TagVersion = 0xA0, TagExtensions = 0xA3;

constexpr std::array<uint8_t, 9> RsaEncryptionOid = {
    0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};                 // 1.2.840.113549.1.1.1
constexpr std::array<uint8_t, 3> ExtendedKeyUsageOid = {0x55, 0x1D, 0x25}; // 2.5.29.37

bool Equal(TBytes a, TBytes b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Elements one after another: a one-byte tag and a definite length in its shortest form.
class TDer {
public:
    explicit TDer(TBytes bytes) : FRest(bytes) {}

    bool AtEnd() const { return FRest.empty(); }
    uint8_t PeekTag() const { return FRest.empty() ? 0 : FRest[0]; }

    bool Next(uint8_t& tag, TBytes& content) {
        if (FRest.size() < 2 || (FRest[0] & 0x1F) == 0x1F)
            return false;
        tag = FRest[0];
        size_t pos = 1;
        size_t length = FRest[pos++];
        if (length & 0x80) {
            const size_t count = length & 0x7F;
            if (count == 0 || count > 4 || FRest.size() - pos < count || FRest[pos] == 0)
                return false;
            length = 0;
            for (size_t i = 0; i < count; ++i)
                length = length << 8 | FRest[pos++];
            if (length < 0x80)
                return false;
        }
        if (FRest.size() - pos < length)
            return false;
        content = FRest.subspan(pos, length);
        FRest = FRest.subspan(pos + length);
        return true;
    }

    bool Expect(uint8_t tag, TBytes& content) {
        uint8_t t = 0;
        return Next(t, content) && t == tag;
    }

private:
    TBytes FRest;
};

bool IsMinimalInteger(TBytes c) {
    return !c.empty() &&
           !(c.size() > 1 && ((c[0] == 0x00 && !(c[1] & 0x80)) || (c[0] == 0xFF && (c[1] & 0x80))));
}

bool IsNonNegativeInteger(TBytes c) {
    return IsMinimalInteger(c) && !(c[0] & 0x80);
}

// A positive INTEGER's value without its leading zero.
bool PositiveValue(TBytes c, std::vector<uint8_t>& out) {
    if (!IsNonNegativeInteger(c))
        return false;
    if (c[0] == 0)
        c = c.subspan(1);
    if (c.empty())
        return false;
    out.assign(c.begin(), c.end());
    return true;
}

// Dotted decimal, the first two arcs from the first subidentifier.
bool OidText(TBytes c, std::string& out) {
    if (c.empty() || (c.back() & 0x80))
        return false;
    out.clear();
    uint64_t value = 0;
    bool first = true, starting = true;
    for (uint8_t b : c) {
        if (starting && b == 0x80)
            return false; // padded
        if (value >> 57)
            return false; // beyond 64 bits: left to OpenSSL
        value = value << 7 | (b & 0x7F);
        starting = !(b & 0x80);
        if (!starting)
            continue;
        if (first) {
            const uint64_t arc = value < 40 ? 0 : value < 80 ? 1 : 2;
            out = std::to_string(arc) + "." + std::to_string(value - arc * 40);
            first = false;
        } else {
            out += "." + std::to_string(value);
        }
        value = 0;
    }
    return true;
}

bool IsOid(TBytes c) {
    std::string text;
    return OidText(c, text);
}

// Well-formed UTF-8: a malformed sequence is read as U+FFFD one byte long.
bool IsStrictUtf8(TBytes c) {
    const std::string_view text(reinterpret_cast<const char*>(c.data()), c.size());
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        if (NextCodePoint(text, i) == 0xFFFD && i - at != 3)
            return false;
    }
    return true;
}

// A name value as UTF-8: the string types the store writes and the usual others.
bool ValueText(uint8_t tag, TBytes c, std::string& out) {
    out.clear();
    switch (tag) {
    case TagUtf8:
        if (!IsStrictUtf8(c))
            return false;
        out.assign(c.begin(), c.end());
        return true;
    case TagPrintable:
    case TagT61:
    case TagIa5:
        for (uint8_t b : c)
            AppendUtf8(out, b); // one byte, one character
        return true;
    case TagBmp:
        if (c.size() % 2)
            return false;
        for (size_t i = 0; i < c.size(); i += 2) {
            const uint32_t unit = static_cast<uint32_t>(c[i] << 8 | c[i + 1]);
            if (unit >= 0xD800 && unit <= 0xDFFF)
                return false;
            AppendUtf8(out, unit);
        }
        return true;
    default:
        return false;
    }
}

// Values without keys, RDNs joined by ", ", values of one RDN by " + ".
bool NameText(TBytes name, std::string& out) {
    out.clear();
    TDer rdns(name);
    bool firstRdn = true;
    while (!rdns.AtEnd()) {
        TBytes set;
        if (!rdns.Expect(TagSet, set))
            return false;
        TDer attributes(set);
        if (attributes.AtEnd())
            return false;
        bool firstInSet = true;
        while (!attributes.AtEnd()) {
            TBytes attribute, oid, value;
            uint8_t tag = 0;
            if (!attributes.Expect(TagSequence, attribute))
                return false;
            TDer a(attribute);
            std::string text;
            if (!a.Expect(TagOid, oid) || !IsOid(oid) || !a.Next(tag, value) || !a.AtEnd() ||
                !ValueText(tag, value, text))
                return false;
            if (!firstRdn || !firstInSet)
                out += firstInSet ? ", " : " + ";
            out += QuoteNameValue(text);
            firstInSet = false;
        }
        firstRdn = false;
    }
    return true;
}

bool Digits(TBytes c, size_t pos, size_t count, int& value) {
    value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (c[i] < '0' || c[i] > '9')
            return false;
        value = value * 10 + (c[i] - '0');
    }
    return true;
}

// "YYMMDDHHMMSSZ" and "YYYYMMDDHHMMSSZ": the forms DER allows.
bool TimeValue(uint8_t tag, TBytes c, TSystemTime& t) {
    const size_t yearDigits = tag == TagUtcTime ? 2 : tag == TagGeneralizedTime ? 4 : 0;
    if (yearDigits == 0 || c.size() != yearDigits + 11 || c.back() != 'Z')
        return false;
    size_t pos = 0;
    if (!Digits(c, pos, yearDigits, t.Year))
        return false;
    if (yearDigits == 2)
        t.Year += t.Year < 50 ? 2000 : 1900;
    pos += yearDigits;
    int* fields[] = {&t.Month, &t.Day, &t.Hour, &t.Minute, &t.Second};
    for (int* f : fields) {
        if (!Digits(c, pos, 2, *f))
            return false;
        pos += 2;
    }
    t.Milliseconds = 0;
    const bool leap = (t.Year % 4 == 0 && t.Year % 100 != 0) || t.Year % 400 == 0;
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return t.Month >= 1 && t.Month <= 12 && t.Day >= 1 &&
           t.Day <= days[t.Month - 1] + (t.Month == 2 && leap ? 1 : 0) && t.Hour <= 23 &&
           t.Minute <= 59 && t.Second <= 59;
}

// AlgorithmIdentifier: an identifier with NULL parameters or none, as RSA's have; others are
// left to OpenSSL.
bool AlgorithmIdentifier(TBytes c, TBytes& oid, bool& nullParameters) {
    TDer a(c);
    TBytes parameters;
    uint8_t tag = 0;
    nullParameters = false;
    if (!a.Expect(TagOid, oid) || !IsOid(oid))
        return false;
    if (a.AtEnd())
        return true;
    nullParameters = a.Next(tag, parameters) && tag == TagNull && parameters.empty();
    return nullParameters && a.AtEnd();
}

// rsaEncryption with NULL parameters: the identifier the store's keys carry.
bool IsRsaAlgorithm(TBytes c) {
    TBytes oid;
    bool nullParameters = false;
    return AlgorithmIdentifier(c, oid, nullParameters) && nullParameters &&
           Equal(oid, RsaEncryptionOid);
}

// A BIT STRING without unused bits.
bool WholeBytes(TBytes c, TBytes& bytes) {
    if (c.empty() || c[0] != 0)
        return false;
    bytes = c.subspan(1);
    return true;
}

bool RsaPublicKey(TBytes spki, std::vector<uint8_t>& modulus, std::vector<uint8_t>& exponent) {
    TDer s(spki);
    TBytes algorithm, bits, key, n, e, body;
    if (!s.Expect(TagSequence, algorithm) || !IsRsaAlgorithm(algorithm) ||
        !s.Expect(TagBitString, bits) || !s.AtEnd() || !WholeBytes(bits, key))
        return false;
    TDer k(key);
    if (!k.Expect(TagSequence, body) || !k.AtEnd())
        return false;
    TDer b(body);
    return b.Expect(TagInteger, n) && b.Expect(TagInteger, e) && b.AtEnd() &&
           PositiveValue(n, modulus) && PositiveValue(e, exponent);
}

bool Extensions(TBytes c, TCertFields& out) {
    TDer list(c);
    if (list.AtEnd())
        return false;
    int usageCount = 0;
    TBytes usage;
    while (!list.AtEnd()) {
        TBytes extension, oid, value;
        if (!list.Expect(TagSequence, extension))
            return false;
        TDer e(extension);
        if (!e.Expect(TagOid, oid) || !IsOid(oid))
            return false;
        if (e.PeekTag() == TagBoolean) {
            TBytes critical;
            if (!e.Expect(TagBoolean, critical) || critical.size() != 1 || critical[0] != 0xFF)
                return false; // FALSE is the default, never written in DER
        }
        if (!e.Expect(TagOctetString, value) || !e.AtEnd())
            return false;
        if (Equal(oid, ExtendedKeyUsageOid)) {
            ++usageCount;
            usage = value;
        }
    }
    out.Usage.clear();
    if (usageCount == 0) {
        out.UsageKind = TCertFields::uk_Absent;
        return true;
    }
    if (usageCount > 1) {
        out.UsageKind = TCertFields::uk_Unreadable;
        return true;
    }
    TDer v(usage);
    TBytes sequence;
    if (!v.Expect(TagSequence, sequence) || !v.AtEnd())
        return false;
    TDer oids(sequence);
    while (!oids.AtEnd()) {
        TBytes oid;
        std::string text;
        if (!oids.Expect(TagOid, oid) || !OidText(oid, text))
            return false;
        if (text.size() < 128) // longer ones do not fit the platform's buffer and are left out
            out.Usage.push_back(std::move(text));
    }
    out.UsageKind = TCertFields::uk_Listed;
    return true;
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// Base64 in lines of 64 characters (the last one shorter), each ending in a line feed.
bool DecodePemBody(std::string_view body, std::vector<uint8_t>& out) {
    out.clear();
    std::string text;
    while (!body.empty()) {
        const size_t end = body.find('\n');
        if (end == std::string_view::npos || end == 0 || end > 64)
            return false;
        if (end < 64 && end + 1 != body.size())
            return false; // a short line before the last
        text.append(body.substr(0, end));
        body.remove_prefix(end + 1);
    }
    if (text.empty() || text.size() % 4)
        return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const size_t pad = last ? (text[i + 3] == '=' ? (text[i + 2] == '=' ? 2 : 1) : 0) : 0;
        uint32_t group = 0;
        for (size_t k = 0; k < 4; ++k) {
            const int v = k < 4 - pad ? Base64Value(text[i + k]) : 0;
            if (v < 0)
                return false;
            group = group << 6 | static_cast<uint32_t>(v);
        }
        // Bits a padded group leaves over must be zero in the canonical form.
        if ((pad == 1 && (group & 0xFF)) || (pad == 2 && (group & 0xFFFF)))
            return false;
        out.push_back(static_cast<uint8_t>(group >> 16));
        if (pad < 2)
            out.push_back(static_cast<uint8_t>(group >> 8));
        if (pad < 1)
            out.push_back(static_cast<uint8_t>(group));
    }
    return true;
}

} // namespace

bool ReadCertificateDer(TBytes der, TCertFields& out) {
    out = {};
    TDer whole(der);
    TBytes certificate, tbs, signatureAlgorithm, signature, bits;
    if (!whole.Expect(TagSequence, certificate) || !whole.AtEnd())
        return false;
    TDer c(certificate);
    TBytes oid;
    bool nullParameters = false;
    if (!c.Expect(TagSequence, tbs) || !c.Expect(TagSequence, signatureAlgorithm) ||
        !AlgorithmIdentifier(signatureAlgorithm, oid, nullParameters) ||
        !c.Expect(TagBitString, signature) || !WholeBytes(signature, bits) || !c.AtEnd())
        return false;

    TDer t(tbs);
    int version = 0;
    if (t.PeekTag() == TagVersion) {
        TBytes wrapped, number;
        if (!t.Expect(TagVersion, wrapped))
            return false;
        TDer v(wrapped);
        if (!v.Expect(TagInteger, number) || !v.AtEnd() || number.size() != 1 ||
            (number[0] != 1 && number[0] != 2))
            return false; // version 1 is the default, never written in DER
        version = number[0];
    }
    TBytes serial, algorithm, issuer, validity, subject, spki;
    if (!t.Expect(TagInteger, serial) || !IsNonNegativeInteger(serial) ||
        !t.Expect(TagSequence, algorithm) || !AlgorithmIdentifier(algorithm, oid, nullParameters) ||
        !t.Expect(TagSequence, issuer) || !t.Expect(TagSequence, validity) ||
        !t.Expect(TagSequence, subject) || !t.Expect(TagSequence, spki))
        return false;
    out.Serial.assign(serial.begin(), serial.end());

    TDer times(validity);
    TBytes notBefore, notAfter;
    uint8_t beforeTag = 0, afterTag = 0;
    TSystemTime before, after;
    if (!times.Next(beforeTag, notBefore) || !times.Next(afterTag, notAfter) || !times.AtEnd() ||
        !TimeValue(beforeTag, notBefore, before) || !TimeValue(afterTag, notAfter, after))
        return false;
    out.NotBefore = before;
    out.NotAfter = after;

    std::string name;
    if (!NameText(issuer, name))
        return false;
    out.Issuer = name;
    if (!NameText(subject, name))
        return false;
    out.Subject = name;

    if (!RsaPublicKey(spki, out.RsaModulus, out.RsaExponent))
        return false;

    // Unique identifiers are left to OpenSSL; extensions belong to version 3 alone.
    if (t.AtEnd())
        return true;
    TBytes extensions, list;
    if (version != 2 || !t.Expect(TagExtensions, extensions) || !t.AtEnd())
        return false;
    TDer e(extensions);
    return e.Expect(TagSequence, list) && e.AtEnd() && Extensions(list, out);
}

bool ReadRsaPrivateKeyPem(std::string_view pem, std::vector<uint8_t>& modulus,
                          std::vector<uint8_t>& exponent) {
    static constexpr std::string_view begin = "-----BEGIN PRIVATE KEY-----\n";
    static constexpr std::string_view end = "-----END PRIVATE KEY-----\n";
    if (pem.size() < begin.size() + end.size() || !pem.starts_with(begin) || !pem.ends_with(end))
        return false;
    std::vector<uint8_t> der;
    if (!DecodePemBody(pem.substr(begin.size(), pem.size() - begin.size() - end.size()), der))
        return false;

    TDer whole(der);
    TBytes info, version, algorithm, wrapped, key, body;
    if (!whole.Expect(TagSequence, info) || !whole.AtEnd())
        return false;
    TDer i(info);
    if (!i.Expect(TagInteger, version) || version.size() != 1 || version[0] != 0 ||
        !i.Expect(TagSequence, algorithm) || !IsRsaAlgorithm(algorithm) ||
        !i.Expect(TagOctetString, wrapped) || !i.AtEnd())
        return false;
    TDer w(wrapped);
    if (!w.Expect(TagSequence, body) || !w.AtEnd())
        return false;
    // RSAPrivateKey of two primes: version 0, n, e, d, p, q, d mod (p-1), d mod (q-1), q⁻¹ mod p.
    TDer k(body);
    if (!k.Expect(TagInteger, key) || key.size() != 1 || key[0] != 0)
        return false;
    TBytes parts[8];
    for (auto& part : parts)
        if (!k.Expect(TagInteger, part) || !IsNonNegativeInteger(part))
            return false;
    return k.AtEnd() && PositiveValue(parts[0], modulus) && PositiveValue(parts[1], exponent);
}

} // namespace cv::sandbox
