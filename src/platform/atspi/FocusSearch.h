#pragma once

#include "platform/atspi/AccessibleTree.h"

#include <chrono>
#include <cstddef>
#include <optional>

namespace ovrin::platform {

// How much of an application's tree one search may look at: a document with thousands of
// objects must cost a bounded time, and a tree that loops must end.
struct FocusSearchLimits {
    int maxDepth = 40;
    int maxObjects = 2000;
    std::size_t maxChildren = 500;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

// The object with keyboard focus in the active window of `application` (its root object), or in
// any of its windows when none says it is active. Subtrees that manage their own descendants
// (long lists, tables) are not entered, nor hidden ones: those that are not showing, and, where
// nothing showing holds the focus, not even visible (GTK 4 marks only its windows showing).
// Nothing when no object is focused within the limits.
std::optional<AccessibleRef> findFocused(AccessibleTree& tree, const AccessibleRef& application,
                                         const FocusSearchLimits& limits = {});

}  // namespace ovrin::platform
