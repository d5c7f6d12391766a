#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace ovrin::server {

// A connection as the registry sees it.
class Connection {
public:
    virtual ~Connection() = default;
    // From any thread: close now when waiting for a request, else after the response being
    // prepared or sent.
    virtual void finish() = 0;
};

// The open connections, so that they can be counted, held to a share per client, and all
// finished when serving stops.
class ConnectionRegistry {
public:
    explicit ConnectionRegistry(std::size_t capacity, std::size_t perClient = SIZE_MAX,
                                std::vector<std::string> uncappedClients = {})
        : capacity_(capacity), perClient_(perClient), uncapped_(std::move(uncappedClients)) {}

    // False when full, when `client` already holds its share (unless it is uncapped), or when
    // finishing: the caller closes the connection instead.
    bool add(const std::shared_ptr<Connection>& connection, const std::string& client = {});
    // From the connection's destructor.
    void remove(const Connection* connection);
    // Finishes every open connection and refuses new ones.
    void finishAll();

    std::size_t size() const;

private:
    struct Open {
        std::weak_ptr<Connection> connection;
        std::string client;
    };

    const std::size_t capacity_;
    const std::size_t perClient_;
    const std::vector<std::string> uncapped_;
    mutable std::mutex mutex_;
    bool finishing_ = false;
    std::unordered_map<const Connection*, Open> open_;
    std::unordered_map<std::string, std::size_t> perClientOpen_;
};

}  // namespace ovrin::server
