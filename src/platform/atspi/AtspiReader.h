#pragma once

#include "core/insertion/AccessibilityReading.h"
#include "platform/atspi/ReadLimits.h"
#include "platform/atspi/SerialThread.h"

#include <memory>
#include <string>

namespace ovrin::platform {

class AtspiReads;

// Other applications' fields read through AT-SPI, and the application in front through X11. Every
// read runs on one thread the reader owns, one after another, so the caller's thread never waits
// on another application; each call to an application is limited to ReadLimits::callTimeout, and
// a read that meets a hung one gives up at its first unanswered call. Any failure reads as absent.
// Destruction waits for the read in hand; reads still queued then end as absent.
class AtspiReader final : public AccessibilityReading {
public:
    // `display` is the X display to ask for the active window; empty means $DISPLAY.
    explicit AtspiReader(ReadLimits limits = {}, std::string display = {});
    ~AtspiReader() override;

    async::Task<bool> available() override;
    async::Task<std::optional<std::int32_t>> frontmostProcess() override;
    async::Task<std::optional<FocusedField>> focusedField(std::int32_t pid) override;
    async::Task<bool> exposesTree(std::int32_t pid) override;
    bool sameElement(const Element& first, const Element& second) const override;
    std::int32_t ownProcess() const override;

private:
    // Used on thread_ only.
    std::unique_ptr<AtspiReads> reads_;
    // Last, so that it is joined before what its jobs use goes away.
    SerialThread thread_;
};

}  // namespace ovrin::platform
