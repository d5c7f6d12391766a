#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ovrin {

// Tells observers that something changed, so that views redraw when state moves instead of
// polling it. Single-threaded. An observer may subscribe or unsubscribe others, or itself, while
// being told; observers added during a notification hear from the next one.
template <typename Change>
class ChangeSignal {
public:
    using Observer = std::function<void(const Change&)>;

private:
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<Observer> observer;
    };
    using Entries = std::vector<Entry>;

public:
    // Ends the observation when dropped or reset. Outliving the signal is harmless.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept = default;
        Subscription& operator=(Subscription&& other) noexcept {
            if (this != &other) {
                reset();
                list_ = std::move(other.list_);
                id_ = other.id_;
            }
            return *this;
        }
        ~Subscription() { reset(); }
        void reset() {
            if (auto list = list_.lock()) std::erase_if(*list, [this](const Entry& entry) { return entry.id == id_; });
            list_.reset();
        }

    private:
        friend class ChangeSignal;
        Subscription(std::weak_ptr<Entries> list, std::uint64_t id) : list_(std::move(list)), id_(id) {}
        std::weak_ptr<Entries> list_;
        std::uint64_t id_ = 0;
    };

    [[nodiscard]] Subscription subscribe(Observer observer) {
        const auto id = ++lastId_;
        entries_->push_back(Entry{id, std::make_shared<Observer>(std::move(observer))});
        return Subscription(entries_, id);
    }

    void notify(const Change& change) const {
        // A snapshot, so observers may change the list; each entry is looked up again before
        // it runs, so one that was removed meanwhile is not told.
        const auto snapshot = *entries_;
        for (const auto& entry : snapshot) {
            const bool stillThere = std::any_of(entries_->begin(), entries_->end(),
                                                [&](const Entry& current) { return current.id == entry.id; });
            if (stillThere) (*entry.observer)(change);
        }
    }

private:
    std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
    std::uint64_t lastId_ = 0;
};

}  // namespace ovrin
