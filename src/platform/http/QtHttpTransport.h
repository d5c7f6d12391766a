#pragma once

#include "core/service/HttpTransport.h"

namespace ovrin::platform {

// The HTTP transport on Qt Network. Each call gets a network access manager of its own, so no
// connection, cookie or cache entry can outlive it; redirects come back as responses; the
// request timeout is Qt's transfer timeout (no progress for that long) and the resource timeout
// a timer over the whole exchange. Cancelling the awaiting task aborts the reply.
//
// Calls must be made from tasks on an executor that runs on the thread of a Qt event loop (the
// application's QtExecutor): the manager lives on that thread and its signals arrive there.
class QtHttpTransport final : public HttpTransport {
public:
    async::Task<HttpResponse> send(HttpRequest request) override;
};

}  // namespace ovrin::platform
