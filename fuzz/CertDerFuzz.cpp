// Certificate and private key files as the sandbox store finds them, damaged or hand-made:
// wherever the store's own reader reads one, OpenSSL reads it too, to the same fields.
//
// Random bytes seldom form a certificate, so most inputs are edits of sound files made at
// start: the first byte picks the file, each following three bytes change, insert or remove
// one byte. An input whose first byte is 0xFF is taken as the file itself.
#include "platform/sandbox/SandboxCertFields.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using cv::sandbox::TCertFields;

namespace {

// Filled once by LLVMFuzzerInitialize, the plain certificate first and the rich one second; the
// input's first byte indexes these before gKeys.
std::vector<std::vector<uint8_t>> gCertificates;
std::vector<std::string> gKeys;

// Builds a self-signed certificate: subject and issuer are one name, and it is signed with the key
// whose public half it carries. Rich adds more name entries of varied string types, extended key
// usage and basic constraints, and a different serial and end time.
std::vector<uint8_t> MakeCertificate(EVP_PKEY* key, bool rich) {
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), rich ? 0x80 : 1);
    X509_NAME* name = X509_NAME_new();
    auto add = [&](const char* field, int type, const char* bytes, int length, int set) {
        X509_NAME_add_entry_by_txt(name, field, type, reinterpret_cast<const unsigned char*>(bytes),
                                   length, -1, set);
    };
    add("CN", V_ASN1_UTF8STRING, "pc1.plant, \"x\"", -1, 0);
    if (rich) {
        add("O", V_ASN1_PRINTABLESTRING, "Vekta", -1, 0);
        // With set -1 this entry joins the previous RDN, so the name holds a multi-valued RDN.
        add("OU", V_ASN1_IA5STRING, "plant", -1, -1);
        // The length is given because the bytes contain a zero byte, where strlen (-1) would stop.
        add("title", V_ASN1_BMPSTRING, "\x03\xA9\x00m", 4, 0);
        add("L", V_ASN1_T61STRING, "\xE9t\xE9", -1, 0);
    }
    X509_set_subject_name(x, name);
    X509_set_issuer_name(x, name);
    X509_NAME_free(name);
    ASN1_TIME_set_string(X509_getm_notBefore(x), "200229235959Z");
    // The 12-digit form and the 14-digit form make the two certificates use both time encodings.
    ASN1_TIME_set_string(X509_getm_notAfter(x), rich ? "20600101000000Z" : "301231120000Z");
    X509_set_pubkey(x, key);
    if (rich) {
        EXTENDED_KEY_USAGE* eku = sk_ASN1_OBJECT_new_null();
        sk_ASN1_OBJECT_push(eku, OBJ_txt2obj("1.3.6.1.5.5.7.3.1", 1));
        sk_ASN1_OBJECT_push(eku, OBJ_txt2obj("2.999.18446744073709551615", 1));
        // Extended key usage is added critical; basic constraints below is non-critical, with
        // default contents.
        X509_add1_ext_i2d(x, NID_ext_key_usage, eku, 1, X509V3_ADD_DEFAULT);
        sk_ASN1_OBJECT_pop_free(eku, ASN1_OBJECT_free);
        BASIC_CONSTRAINTS* bc = BASIC_CONSTRAINTS_new();
        X509_add1_ext_i2d(x, NID_basic_constraints, bc, 0, X509V3_ADD_DEFAULT);
        BASIC_CONSTRAINTS_free(bc);
    }
    X509_sign(x, key, EVP_sha256());
    // Serialized in two passes: the call with null gives the length, then the second call writes
    // into the sized buffer.
    std::vector<uint8_t> der(static_cast<size_t>(i2d_X509(x, nullptr)));
    unsigned char* p = der.data();
    i2d_X509(x, &p);
    X509_free(x);
    return der;
}

// Writes the key as unencrypted PEM into a memory BIO. The data pointer belongs to the BIO, so it
// is copied before BIO_free.
std::string KeyPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(n));
    BIO_free(bio);
    return pem;
}

// Applies each whole three-byte group; one or two trailing bytes are ignored, and editing stops
// once the file is empty. The top two bits choose the edit (0 or 1 overwrite, 2 insert, 3 erase),
// and the other fourteen bits modulo the size choose the place. For example, 0x85 0x10 0x41 on a
// 1000-byte file inserts 0x41 at (0x0510 = 1296) % 1000 = 296.
template <typename T> T Edited(T file, const uint8_t* edits, size_t size) {
    for (size_t i = 0; i + 3 <= size && !file.empty(); i += 3) {
        const size_t at = (static_cast<size_t>(edits[i] & 0x3F) << 8 | edits[i + 1]) % file.size();
        const auto value = static_cast<typename T::value_type>(edits[i + 2]);
        switch (edits[i] >> 6) {
        case 0:
        case 1:
            file[at] = value;
            break;
        case 2:
            file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), value);
            break;
        default:
            file.erase(file.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        }
    }
    return file;
}

// Aborts only when the own reader accepts and OpenSSL then rejects or reads different fields; a
// rejection by the own reader passes whatever OpenSSL does.
void CheckCertificate(const std::vector<uint8_t>& der) {
    TCertFields own, openssl;
    if (cv::sandbox::ReadCertificateDer(der, own) &&
        (!cv::sandbox::ReadCertificateOpenSsl(der, openssl) || !(own == openssl)))
        std::abort();
}

void CheckKey(const std::string& pem) {
    std::vector<uint8_t> n1, e1, n2, e2;
    if (cv::sandbox::ReadRsaPrivateKeyPem(pem, n1, e1) &&
        (!cv::sandbox::ReadRsaPrivateKeyOpenSsl(pem, n2, e2) || n1 != n2 || e1 != e2))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // One RSA key serves both certificates and the PEM key.
    EVP_PKEY* key = EVP_RSA_gen(512);
    gCertificates = {MakeCertificate(key, false), MakeCertificate(key, true)};
    gKeys = {KeyPem(key)};
    EVP_PKEY_free(key);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The raw bytes are tried both as DER and as PEM.
    if (data[0] == 0xFF) {
        CheckCertificate(std::vector<uint8_t>(data + 1, data + size));
        CheckKey(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
        return 0;
    }
    // With two certificates and one key this is data[0] % 3: 0 plain, 1 rich, 2 key. For example,
    // 0x05 picks the key.
    const size_t pick = data[0] % (gCertificates.size() + gKeys.size());
    if (pick < gCertificates.size())
        CheckCertificate(Edited(gCertificates[pick], data + 1, size - 1));
    else
        CheckKey(Edited(gKeys[pick - gCertificates.size()], data + 1, size - 1));
    return 0;
}
