/*
 * Turns a raw request target into a decoded path, and turns network text into text fit for a log
 * line.
 */
#include "server/RequestTarget.h"

namespace ovrin::server {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::string requestPath(std::string_view target) {
    // When there is no '?', find returns npos and substr keeps the whole target.
    const std::string_view encoded = target.substr(0, target.find('?'));
    std::string path;
    path.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        // Both hex digits must lie inside the path: "/a%2Fb" becomes "/a/b", while a trailing "%4"
        // or "%zz" is copied unchanged.
        if (encoded[i] == '%' && i + 2 < encoded.size() && hexValue(encoded[i + 1]) >= 0 &&
            hexValue(encoded[i + 2]) >= 0) {
            path.push_back(static_cast<char>(hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2])));
            i += 2;
        } else {
            path.push_back(encoded[i]);
        }
    }
    return path;
}

std::string printable(std::string_view text, std::size_t longest) {
    std::string out;
    for (const char c : text.substr(0, longest)) {
        // The cast keeps bytes at or above 0x80 from reading as negative, so they pass through
        // unchanged; only 0x00 to 0x1F and DEL become '?'.
        out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    }
    // The marker comes on top of the cut, so the result can be `longest` + 3 bytes long.
    if (text.size() > longest) {
        out += "...";
    }
    return out;
}

}  // namespace ovrin::server
