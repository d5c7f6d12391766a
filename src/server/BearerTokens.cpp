/*
 * Loads the table of bearer tokens, answers which account a token opens, and extracts the
 * credential from an Authorization header. parse walks the text line by line, splits each line
 * into fields and validates them, then stores only the SHA-256 digest of each token beside its
 * account. load reads a file whole and hands it to parse. accountFor digests the presented token
 * with the same digestOf and scans every stored entry.
 */
#include "server/BearerTokens.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "server/ConfigurationError.h"

namespace ovrin::server {

namespace {

bool isPrintableAscii(char c) { return c > ' ' && c < 0x7F; }

bool isFieldSeparator(char c) { return c == ' ' || c == '\t'; }

// Splits on runs of spaces and tabs and drops empty fields: "  abc<tab> def " gives "abc" and
// "def".
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t position = 0;
    while (position < line.size()) {
        while (position < line.size() && isFieldSeparator(line[position])) {
            ++position;
        }
        const std::size_t start = position;
        while (position < line.size() && !isFieldSeparator(line[position])) {
            ++position;
        }
        if (position > start) {
            fields.push_back(line.substr(start, position - start));
        }
    }
    return fields;
}

}  // namespace

BearerTokens BearerTokens::parse(std::string_view text, std::string_view origin) {
    BearerTokens tokens;
    std::set<Digest> seen;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still read; the text then becomes empty, which ends the
        // loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Files written with CRLF line ends parse the same as LF ones.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const auto where = [&] { return std::string(origin) + ":" + std::to_string(lineNumber) + ": "; };
        const auto fields = fieldsOf(line);
        // Only the first field is tested, so a comment may be indented. front() on an empty field
        // cannot happen, because fieldsOf never yields one.
        if (fields.empty() || fields.front().front() == '#') {
            continue;
        }
        if (fields.size() != 2) {
            throw ConfigurationError(where() + "expected `TOKEN ACCOUNT`, found " + std::to_string(fields.size()) +
                                     (fields.size() == 1 ? " field" : " fields"));
        }
        for (const std::string_view field : fields) {
            if (!std::all_of(field.begin(), field.end(), isPrintableAscii)) {
                throw ConfigurationError(where() + "tokens and accounts are printable ASCII without spaces");
            }
        }
        // Duplicates are found by digest, the only form of the token that is kept.
        const Digest digest = digestOf(fields[0]);
        if (!seen.insert(digest).second) {
            // Saying which account it was would be enough to pair a leaked token with its owner;
            // the line number is enough to find it.
            throw ConfigurationError(where() + "this token is already listed on an earlier line");
        }
        tokens.entries_.push_back(Entry{digest, std::string(fields[1])});
    }
    if (tokens.entries_.empty()) {
        throw ConfigurationError(std::string(origin) + ": no token is listed; add a line `TOKEN ACCOUNT`");
    }
    return tokens;
}

// Read in binary so the bytes reach parse unchanged; parse itself strips a trailing CR from each
// line.
BearerTokens BearerTokens::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw ConfigurationError("cannot read the token file " + file.string() +
                                 " (create it with lines `TOKEN ACCOUNT`, or name another with --tokens)");
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), file.string());
}

std::optional<std::string> BearerTokens::accountFor(std::string_view token) const {
    const Digest presented = digestOf(token);
    const Entry* match = nullptr;
    // Every entry is compared, and each comparison takes the same time, matching or not.
    for (const Entry& entry : entries_) {
        if (CRYPTO_memcmp(entry.digest.data(), presented.data(), presented.size()) == 0) {
            match = &entry;
        }
    }
    // Were two entries to match, the later one would win, but parse refuses a token listed twice.
    if (match == nullptr) {
        return std::nullopt;
    }
    return match->account;
}

BearerTokens::Digest BearerTokens::digestOf(std::string_view token) {
    // Fetched once: EVP_sha256() alone makes OpenSSL look the algorithm up, under a lock, on
    // every digest, which costs more than the digest of a token. Each thread keeps its digest
    // context, as every request digests a token.
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    struct ContextFree {
        void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
    };
    thread_local const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    Digest digest{};
    unsigned int size = 0;
    // Any OpenSSL failure, including a digest of unexpected length, becomes an exception rather
    // than a zeroed digest.
    if (sha256 == nullptr || context == nullptr || EVP_DigestInit_ex2(context.get(), sha256, nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), token.data(), token.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1 || size != digest.size()) {
        throw std::runtime_error("SHA-256 is not available");
    }
    return digest;
}

std::optional<std::string_view> bearerCredential(std::string_view authorization) {
    constexpr std::string_view scheme = "bearer";
    // Too short to hold the scheme, a space and at least one token character, so "Bearer" alone is
    // rejected here.
    if (authorization.size() <= scheme.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = authorization[i];
        // Lower-cases ASCII letters only, so "BEARER" and "bearer" both match.
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != scheme[i]) {
            return std::nullopt;
        }
    }
    std::string_view rest = authorization.substr(scheme.size());
    // "Bearerx abc" fails here, because the scheme must be followed by a space.
    if (rest.front() != ' ') {
        return std::nullopt;
    }
    // Skips any further spaces. For a value of only spaces, find returns npos, and min turns that
    // into an empty rest.
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    // Trailing spaces are not printable under isPrintableAscii, so "Bearer abc " yields nothing.
    if (rest.empty() || !std::all_of(rest.begin(), rest.end(), isPrintableAscii)) {
        return std::nullopt;
    }
    return rest;
}

}  // namespace ovrin::server
