#include "platform/atspi/FocusSearch.h"

#include <atspi/atspi-constants.h>

namespace ovrin::platform {

namespace {

static_assert(static_cast<unsigned>(AccessibleState::active) == ATSPI_STATE_ACTIVE);
static_assert(static_cast<unsigned>(AccessibleState::focused) == ATSPI_STATE_FOCUSED);
static_assert(static_cast<unsigned>(AccessibleState::showing) == ATSPI_STATE_SHOWING);
static_assert(static_cast<unsigned>(AccessibleState::visible) == ATSPI_STATE_VISIBLE);
static_assert(static_cast<unsigned>(AccessibleState::managesDescendants) == ATSPI_STATE_MANAGES_DESCENDANTS);

constexpr bool has(std::uint64_t states, AccessibleState state) { return (states & stateBit(state)) != 0; }

class FocusSearch {
public:
    FocusSearch(AccessibleTree& tree, const FocusSearchLimits& limits) : tree_(tree), limits_(limits) {}

    std::optional<AccessibleRef> inWindows(const AccessibleRef& application) {
        const auto windows = tree_.children(application);
        if (!windows) return std::nullopt;
        std::vector<std::pair<AccessibleRef, std::uint64_t>> active;
        std::vector<std::pair<AccessibleRef, std::uint64_t>> others;
        for (std::size_t i = 0; i < windows->size() && i < limits_.maxChildren && withinLimits(); ++i) {
            const auto states = statesOf((*windows)[i]);
            if (!states) continue;
            (has(*states, AccessibleState::active) ? active : others).emplace_back((*windows)[i], *states);
        }
        for (const auto& window : active.empty() ? others : active)
            if (auto focused = within(window.first, window.second, 1)) return focused;
        return std::nullopt;
    }

private:
    std::optional<AccessibleRef> within(const AccessibleRef& object, std::uint64_t states, int depth) {
        if (has(states, AccessibleState::focused)) return object;
        if (depth >= limits_.maxDepth || has(states, AccessibleState::managesDescendants)) return std::nullopt;
        const auto children = withinLimits() ? tree_.children(object) : std::nullopt;
        if (!children) return std::nullopt;
        for (std::size_t i = 0; i < children->size() && i < limits_.maxChildren && withinLimits(); ++i) {
            const auto& child = (*children)[i];
            const auto childStates = statesOf(child);
            if (!childStates) continue;
            if (!has(*childStates, AccessibleState::showing) && !has(*childStates, AccessibleState::focused)) continue;
            if (auto focused = within(child, *childStates, depth + 1)) return focused;
        }
        return std::nullopt;
    }

    std::optional<std::uint64_t> statesOf(const AccessibleRef& object) {
        ++visited_;
        return tree_.states(object);
    }

    bool withinLimits() const {
        return visited_ < limits_.maxObjects && std::chrono::steady_clock::now() < limits_.deadline;
    }

    AccessibleTree& tree_;
    const FocusSearchLimits& limits_;
    int visited_ = 0;
};

}  // namespace

std::optional<AccessibleRef> findFocused(AccessibleTree& tree, const AccessibleRef& application,
                                         const FocusSearchLimits& limits) {
    return FocusSearch(tree, limits).inWindows(application);
}

}  // namespace ovrin::platform
