/*
 * Wraps OpenSSL for the server's secrets: SHA-256 digests, random hex strings, six-digit codes,
 * and the digest that ties a code to its attempt. Each function turns an OpenSSL failure into
 * std::runtime_error.
 */
#include "server/Secrets.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace ovrin::server {

Digest sha256(std::string_view text) {
    Digest digest{};
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
        size != digest.size()) {
        throw std::runtime_error("SHA-256 is not available");
    }
    return digest;
}

std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> random(bytes);
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
        throw std::runtime_error("the random generator failed");
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes * 2);
    for (const unsigned char byte : random) {
        // The high nibble comes first, so byte 0x3a gives "3a"; the result is always twice `bytes`
        // long.
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

std::string randomCode() {
    constexpr std::uint32_t codes = 1'000'000;
    // Values at or above the last whole multiple of a million are drawn again, so that no code
    // is likelier than another.
    constexpr std::uint32_t fairLimit = UINT32_MAX / codes * codes;
    std::uint32_t value = 0;
    do {
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
            throw std::runtime_error("the random generator failed");
        }
    } while (value >= fairLimit);
    std::string code = std::to_string(value % codes);
    // Left-pads with zeros to six digits: a value of 4217 gives "004217".
    return std::string(6 - code.size(), '0') + code;
}

Digest codeDigest(std::string_view attemptId, std::string_view code) {
    std::string text;
    text.reserve(attemptId.size() + 1 + code.size());
    // The newline separates id and code, so ("ab", "1") and ("a", "b1") hash differently, as long
    // as the id itself holds no newline.
    text.append(attemptId).append(1, '\n').append(code);
    return sha256(text);
}

}  // namespace ovrin::server
