#include "platform/session/DesktopSessionEvents.h"

namespace ovrin::platform {

DesktopSessionEvents::DesktopSessionEvents(QDBusConnection systemBus, std::string display)
    : activeWindow_(std::move(display)), logind_(std::move(systemBus)) {
    activeWindow_.onApplicationActivated = [this] {
        if (onApplicationActivated) onApplicationActivated();
    };
    logind_.onSessionResigned = [this] {
        if (onSessionResigned) onSessionResigned();
    };
}

// Either half may be missing (no window manager, no logind): the other still reports.
void DesktopSessionEvents::start() {
    activeWindow_.start();
    logind_.start();
}

void DesktopSessionEvents::stop() {
    activeWindow_.stop();
    logind_.stop();
}

}  // namespace ovrin::platform
