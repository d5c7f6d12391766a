#pragma once

#include <cstddef>

namespace ovrin::server {

// Raises this process's limit of open files to its hard limit (at most `wanted`), since every
// connection is one, and returns the limit now in force. The default soft limit of 1,024 would
// turn a burst of a thousand clients away; nothing here uses select(), which needs it low.
std::size_t raiseOpenFileLimit(std::size_t wanted = 65536);

}  // namespace ovrin::server
