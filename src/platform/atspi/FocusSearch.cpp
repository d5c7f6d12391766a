/*
 * Searches an application's accessibility tree depth first for the object holding keyboard focus,
 * bounded by FocusSearchLimits. findFocused makes one FocusSearch per call: inWindows sorts the
 * windows by their active state, then runs a showing pass and a visible pass through within, which
 * stops at the first focused object. The visited_ count and the deadline are shared by every pass.
 */
#include "platform/atspi/FocusSearch.h"

#include <atspi/atspi-constants.h>

namespace ovrin::platform {

namespace {

// The masks from tree_.states are tested with these values, so each must equal its AT-SPI state
// number.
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
        // Only active windows are searched when any says so; with none active, every window whose
        // states answered is searched.
        const auto& candidates = active.empty() ? others : active;
        // The visible pass starts only after the showing pass failed on every candidate, and gets
        // whatever objects and time are left.
        for (const auto entered : {Entered::showing, Entered::visible})
            for (const auto& window : candidates)
                if (auto focused = within(window.first, window.second, 1, entered)) return focused;
        return std::nullopt;
    }

private:
    // Which subtrees a pass goes into. GTK 3, Qt and the browsers mark what is on screen
    // "showing", so the first pass stays there; GTK 4 marks only its windows so, and the fields
    // inside are merely "visible": a second pass, on what is left of the budget, goes there too.
    enum class Entered { showing, visible };

    std::optional<AccessibleRef> within(const AccessibleRef& object, std::uint64_t states, int depth, Entered entered) {
        // Focus is tested before the depth and descendants checks, so a focused object at the
        // depth limit, or one that manages its descendants, is still found.
        if (has(states, AccessibleState::focused)) return object;
        // Windows sit at depth 1, so with maxDepth 40 objects at depth 40 are tested but their
        // children are never asked for.
        if (depth >= limits_.maxDepth || has(states, AccessibleState::managesDescendants)) return std::nullopt;
        const auto children = withinLimits() ? tree_.children(object) : std::nullopt;
        if (!children) return std::nullopt;
        for (std::size_t i = 0; i < children->size() && i < limits_.maxChildren && withinLimits(); ++i) {
            const auto& child = (*children)[i];
            const auto childStates = statesOf(child);
            if (!childStates || !enters(*childStates, entered)) continue;
            if (auto focused = within(child, *childStates, depth + 1, entered)) return focused;
        }
        return std::nullopt;
    }

    static bool enters(std::uint64_t states, Entered entered) {
        // A focused child is entered whatever its visibility, so the next call returns it at once.
        if (has(states, AccessibleState::showing) || has(states, AccessibleState::focused)) return true;
        return entered == Entered::visible && has(states, AccessibleState::visible);
    }

    std::optional<std::uint64_t> statesOf(const AccessibleRef& object) {
        // Counted before asking, so calls that fail spend the budget too.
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
