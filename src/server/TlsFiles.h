#pragma once

#include <filesystem>

namespace ovrin::server {

struct TlsFiles {
    std::filesystem::path certificate;  // PEM, the server's certificate first, then its chain
    std::filesystem::path key;          // PEM, unencrypted
};

}  // namespace ovrin::server
