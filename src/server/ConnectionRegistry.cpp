#include "server/ConnectionRegistry.h"

#include <vector>

namespace ovrin::server {

bool ConnectionRegistry::add(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(mutex_);
    if (finishing_ || open_.size() >= capacity_) {
        return false;
    }
    open_.emplace(connection.get(), connection);
    return true;
}

void ConnectionRegistry::remove(const Connection* connection) {
    std::lock_guard lock(mutex_);
    open_.erase(connection);
}

void ConnectionRegistry::finishAll() {
    std::vector<std::shared_ptr<Connection>> alive;
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
        for (const auto& [key, connection] : open_) {
            if (auto strong = connection.lock()) {
                alive.push_back(std::move(strong));
            }
        }
    }
    // Outside the lock: a connection released here removes itself in its destructor.
    for (const auto& connection : alive) {
        connection->finish();
    }
}

std::size_t ConnectionRegistry::size() const {
    std::lock_guard lock(mutex_);
    return open_.size();
}

}  // namespace ovrin::server
