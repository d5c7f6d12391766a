#pragma once

#include "core/insertion/AccessibilityReading.h"
#include "platform/atspi/AtspiBus.h"
#include "platform/atspi/ReadLimits.h"
#include "platform/x11/XcbConnection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ovrin::platform {

// What AtspiReader reads, done in place: each call blocks its thread for as long as the
// applications take, within the limits. Use it from one thread only.
class AtspiReads {
public:
    // `display` is the X display to ask for the active window; empty means $DISPLAY.
    AtspiReads(ReadLimits limits, std::string display);
    ~AtspiReads();
    AtspiReads(const AtspiReads&) = delete;
    AtspiReads& operator=(const AtspiReads&) = delete;

    bool available();
    std::optional<std::int32_t> frontmostProcess();
    std::optional<AccessibilityReading::FocusedField> focusedField(std::int32_t pid);
    bool exposesTree(std::int32_t pid);

private:
    AtspiBus* bus();
    std::optional<AccessibilityReading::FocusedField> accessibleField(std::int32_t pid);
    AccessibilityReading::FocusedField describe(AtspiBus& bus, const AccessibleRef& application,
                                                const AccessibleRef& focused, std::int32_t pid);

    ReadLimits limits_;
    std::string display_;
    std::unique_ptr<AtspiBus> bus_;
    std::optional<XcbConnection> x_;
};

}  // namespace ovrin::platform
