#pragma once

#include <string>
#include <vector>

namespace varrowen {

// For each certificate in the PEM text `pem`: the base64 of the SHA-256 of its public key
// (its SubjectPublicKeyInfo), as Chromium's --ignore-certificate-errors-spki-list takes it.
// Blocks that do not parse are skipped.
std::vector<std::string> spki_sha256_base64(const std::string& pem);

}  // namespace varrowen
