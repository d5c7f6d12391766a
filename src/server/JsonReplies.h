#pragma once

#include <string>
#include <string_view>

#include "server/HttpHandler.h"

namespace ovrin::server {

// A response of the given status with a JSON body.
HttpResponse jsonReply(unsigned status, std::string body);
// An error: {"code": CODE, "message": MESSAGE}.
HttpResponse errorReply(unsigned status, std::string_view code, std::string_view message);
// The error for a status whose code and message are always the same: 400, 404, 405, 413,
// 431 and 500 (any other status gets the code `error`).
HttpResponse standardError(unsigned status);
// Whether a Content-Type names JSON; parameters such as `charset` do not matter.
bool isJsonMediaType(std::string_view contentType);

}  // namespace ovrin::server
