/*
 * Builds a multipart/form-data body: addField and addFile append parts in call order, and encode
 * writes them out between delimiters made from a boundary picked to appear in no part's name or
 * content, with every name, file name and media type passed through headerSafe.
 */
#include "core/service/MultipartForm.h"

#include <algorithm>

namespace ovrin {

namespace {

// The characters are dropped rather than escaped: a name `a"b` is written as `ab`.
std::string headerSafe(std::string text) {
    std::erase_if(text, [](char c) { return c == '"' || c == '\\' || c == '\r' || c == '\n'; });
    return text;
}

bool occursIn(const std::vector<MultipartForm::Part>& parts, const std::string& boundary) {
    return std::ranges::any_of(parts, [&](const auto& part) {
        return part.content.find(boundary) != std::string::npos || part.name.find(boundary) != std::string::npos;
    });
}

}  // namespace

void MultipartForm::addField(std::string name, std::string value) {
    parts.push_back(Part{std::move(name), std::move(value), std::nullopt, {}});
}

void MultipartForm::addFile(std::string name, std::string fileName, std::string contentType, std::string content) {
    parts.push_back(Part{std::move(name), std::move(content), std::move(fileName), std::move(contentType)});
}

MultipartForm::Encoded MultipartForm::encode() const {
    std::string boundary = "ovrin-form-boundary";
    // Tries the plain boundary, then suffixes 1, 2, ... until one appears nowhere; a file holding
    // "ovrin-form-boundary" yields "ovrin-form-boundary-1".
    for (int attempt = 1; occursIn(parts, boundary); ++attempt)
        boundary = "ovrin-form-boundary-" + std::to_string(attempt);

    std::size_t size = 0;
    // Reserves the content sizes plus an estimate of 200 bytes per part for delimiter and headers;
    // the string still grows if that falls short.
    for (const auto& part : parts) size += part.content.size() + 200;
    std::string body;
    body.reserve(size);
    for (const auto& part : parts) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + headerSafe(part.name) + "\"";
        if (part.fileName) {
            // Only file parts get a filename and a Content-Type line; a file with an empty media
            // type is sent as application/octet-stream.
            body += "; filename=\"" + headerSafe(*part.fileName) + "\"\r\n";
            body +=
                "Content-Type: " + headerSafe(part.contentType.empty() ? "application/octet-stream" : part.contentType);
        }
        body += "\r\n\r\n";
        body += part.content;
        body += "\r\n";
    }
    // The closing delimiter has "--" after the boundary; an empty form consists of this line
    // alone.
    body += "--" + boundary + "--\r\n";
    return Encoded{"multipart/form-data; boundary=" + boundary, std::move(body)};
}

}  // namespace ovrin
