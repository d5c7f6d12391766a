#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ovrin {

// A multipart/form-data body (RFC 7578) of text fields and files, as HTML forms and most upload
// APIs take them.
struct MultipartForm {
    struct Part {
        std::string name;
        std::string content;
        // Set for a file part: its file name and media type.
        std::optional<std::string> fileName;
        std::string contentType;
    };

    std::vector<Part> parts;

    void addField(std::string name, std::string value);
    void addFile(std::string name, std::string fileName, std::string contentType, std::string content);

    struct Encoded {
        std::string contentType;  // "multipart/form-data; boundary=…"
        std::string body;
    };

    // The boundary is chosen so that it occurs in no part, whatever bytes a file holds. Names
    // and file names lose any quote, backslash or line break rather than break the headers.
    Encoded encode() const;
};

}  // namespace ovrin
