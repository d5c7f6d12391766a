#pragma once

#include <string>
#include <string_view>

namespace ovrin::server {

// Whether `url` names a PostgreSQL database: postgresql://… or postgres://….
bool isPostgresUrl(std::string_view url);

// The URL as it may be shown in a log or a message: a password, whether in the user part
// (postgresql://user:secret@host/db) or a `password=` parameter, becomes `***`.
std::string withoutPassword(std::string_view url);

}  // namespace ovrin::server
