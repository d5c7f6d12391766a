#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ovrin::platform {

// An accessible object on the accessibility bus: the bus name of the application that exports it
// and its object path there. Applications keep an object's path for as long as the object lives.
struct AccessibleRef {
    std::string service;
    std::string path;

    friend bool operator==(const AccessibleRef&, const AccessibleRef&) = default;
};

// An application that did not answer within the time limit: it is hung or busy, so the rest of
// a read is not worth waiting for.
class ApplicationNotResponding : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The AT-SPI states (AtspiStateType) that tell where focus is, as bits of AccessibleTree::states.
enum class AccessibleState : unsigned { active = 1, focused = 12, showing = 25, visible = 30, managesDescendants = 31 };
constexpr std::uint64_t stateBit(AccessibleState state) { return std::uint64_t{1} << static_cast<unsigned>(state); }

// The accessible objects' tree as the focus search walks it. A call about one object that fails
// gives nothing; a call that times out throws ApplicationNotResponding.
class AccessibleTree {
public:
    virtual ~AccessibleTree() = default;
    virtual std::optional<std::vector<AccessibleRef>> children(const AccessibleRef& object) = 0;
    // The object's AT-SPI states, one bit per AtspiStateType.
    virtual std::optional<std::uint64_t> states(const AccessibleRef& object) = 0;
};

}  // namespace ovrin::platform
