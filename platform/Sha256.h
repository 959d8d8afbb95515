#pragma once
// SHA-256 by the platform's own implementation. Stands for CNG's BCryptOpenAlgorithmProvider,
// BCryptCreateHash, BCryptHashData and BCryptFinishHash; elsewhere OpenSSL's digest.
#include <string>
#include <string_view>

namespace cv {

// The digest as 64 lower-case hexadecimal digits; empty when the platform cannot make one.
std::string Sha256Hex(std::string_view bytes);

} // namespace cv
