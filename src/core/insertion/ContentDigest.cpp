#include "core/insertion/ContentDigest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace ovrin {

TextInsertionTarget::Digest contentDigest(std::string_view utf8Text) {
    TextInsertionTarget::Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(utf8Text.data(), utf8Text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        throw std::runtime_error("SHA-256 is not available");
    }
    return digest;
}

}  // namespace ovrin
