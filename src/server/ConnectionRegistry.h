#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace ovrin::server {

// A connection as the registry sees it.
class Connection {
public:
    virtual ~Connection() = default;
    // From any thread: close now when waiting for a request, else after the response being
    // prepared or sent.
    virtual void finish() = 0;
};

// The open connections, so that they can be counted and all finished when serving stops.
class ConnectionRegistry {
public:
    explicit ConnectionRegistry(std::size_t capacity) : capacity_(capacity) {}

    // False when full or finishing: the caller closes the connection instead.
    bool add(const std::shared_ptr<Connection>& connection);
    // From the connection's destructor.
    void remove(const Connection* connection);
    // Finishes every open connection and refuses new ones.
    void finishAll();

    std::size_t size() const;

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    bool finishing_ = false;
    std::unordered_map<const Connection*, std::weak_ptr<Connection>> open_;
};

}  // namespace ovrin::server
