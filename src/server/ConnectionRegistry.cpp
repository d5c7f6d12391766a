#include "server/ConnectionRegistry.h"

#include <algorithm>
#include <vector>

namespace ovrin::server {

bool ConnectionRegistry::add(const std::shared_ptr<Connection>& connection, const std::string& client) {
    std::lock_guard lock(mutex_);
    if (finishing_ || open_.size() >= capacity_) {
        return false;
    }
    const bool capped = std::find(uncapped_.begin(), uncapped_.end(), client) == uncapped_.end();
    const auto held = perClientOpen_.find(client);
    if (capped && held != perClientOpen_.end() && held->second >= perClient_) {
        return false;
    }
    ++perClientOpen_[client];
    open_.emplace(connection.get(), Open{connection, client});
    return true;
}

void ConnectionRegistry::remove(const Connection* connection) {
    std::lock_guard lock(mutex_);
    const auto found = open_.find(connection);
    if (found == open_.end()) {
        return;
    }
    const auto held = perClientOpen_.find(found->second.client);
    if (held != perClientOpen_.end() && --held->second == 0) {
        perClientOpen_.erase(held);
    }
    open_.erase(found);
}

void ConnectionRegistry::finishAll() {
    std::vector<std::shared_ptr<Connection>> alive;
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
        for (const auto& [key, open] : open_) {
            if (auto strong = open.connection.lock()) {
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
