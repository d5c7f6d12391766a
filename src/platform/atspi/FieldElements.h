#pragma once

#include "core/insertion/TextInsertionTarget.h"
#include "platform/atspi/AccessibleTree.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ovrin::platform {

// A focused object found on the accessibility bus.
class AccessibleElement final : public TextInsertionTarget::Element {
public:
    explicit AccessibleElement(AccessibleRef object) : object_(std::move(object)) {}
    const AccessibleRef& object() const { return object_; }

private:
    AccessibleRef object_;
};

// A terminal emulator that is not on the accessibility bus (xterm, urxvt, ...), known by its
// process and the terminals it shows: its focused field is whatever runs in them.
class TerminalProcessElement final : public TextInsertionTarget::Element {
public:
    TerminalProcessElement(std::int32_t pid, std::vector<std::string> terminals)
        : pid_(pid), terminals_(std::move(terminals)) {}
    std::int32_t pid() const { return pid_; }
    const std::vector<std::string>& terminals() const { return terminals_; }

private:
    std::int32_t pid_;
    std::vector<std::string> terminals_;
};

// The same object of the same application, or the same terminal process showing the same
// terminals.
bool sameFieldElement(const TextInsertionTarget::Element& first, const TextInsertionTarget::Element& second);

}  // namespace ovrin::platform
