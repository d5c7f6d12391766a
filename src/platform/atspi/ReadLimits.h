#pragma once

#include <chrono>

namespace ovrin::platform {

// How long the accessibility reads wait on others.
struct ReadLimits {
    // One call to an application: a hung one costs a read this long.
    std::chrono::milliseconds callTimeout{200};
    // One call to the registry or the bus launcher, which are system components.
    std::chrono::milliseconds registryTimeout{1000};
    // The search for the focused object in a large tree.
    std::chrono::milliseconds searchBudget{1000};
};

}  // namespace ovrin::platform
