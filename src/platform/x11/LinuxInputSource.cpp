#include "platform/x11/LinuxInputSource.h"

namespace ovrin::platform {

std::optional<InputRoute> routeFor(ShortcutChoice choice, bool x11Available, bool devicesReadable) {
    if (choice == ShortcutChoice::fn) {
        if (!devicesReadable) return std::nullopt;
        return InputRoute{false, x11Available, true};
    }
    if (x11Available) return InputRoute{true, true, false};
    if (devicesReadable) return InputRoute{false, false, true};
    return std::nullopt;
}

LinuxInputSource::LinuxInputSource(std::unique_ptr<X11RawInputSource> x11, std::unique_ptr<EvdevInputSource> devices,
                                   std::function<bool()> devicesReadable)
    : x11_(std::move(x11)), devices_(std::move(devices)), devicesReadable_(std::move(devicesReadable)) {
    for (InputSource* source : {static_cast<InputSource*>(x11_.get()), static_cast<InputSource*>(devices_.get())}) {
        if (!source) continue;
        source->onInput = [this](const RawInput& input) {
            if (onInput) onInput(input);
        };
        source->onLost = [this] {
            if (onLost) onLost();
        };
    }
}

LinuxInputSource::~LinuxInputSource() { stop(); }

bool LinuxInputSource::start(ShortcutChoice choice) {
    stop();
    const bool x11Available = x11_ && x11_->available();
    const bool devicesReadable = devices_ && devicesReadable_ && devicesReadable_();
    const auto route = routeFor(choice, x11Available, devicesReadable);
    if (!route) return false;
    if (route->deviceKeys) {
        // Where the X server reports clicks, pointers read here would report each one twice.
        devices_->setWatch(route->x11Clicks ? EvdevInputSource::Watch::keyboards
                                            : EvdevInputSource::Watch::keyboardsAndPointers);
        devicesRunning_ = devices_->start(choice);
        if (!devicesRunning_) return false;
    }
    if (route->x11Keys || route->x11Clicks) {
        x11_->setListen(route->x11Keys ? X11RawInputSource::Listen::keysAndClicks
                                       : X11RawInputSource::Listen::clicksOnly);
        x11Running_ = x11_->start(choice);
        // Clicks alone are a nicety; keys are the point.
        if (!x11Running_ && route->x11Keys) {
            stop();
            return false;
        }
    }
    return true;
}

void LinuxInputSource::stop() {
    if (x11Running_) x11_->stop();
    if (devicesRunning_) devices_->stop();
    x11Running_ = devicesRunning_ = false;
}

}  // namespace ovrin::platform
