#include "platform/input/InputDeviceHotplug.h"

#include "platform/input/UdevHandles.h"
#include "platform/input/UdevInputDevice.h"

#include <QSocketNotifier>

#include <string_view>

namespace ovrin::platform {

// The udev monitor and the notifier on its netlink socket.
class InputDeviceHotplug::Monitor {
public:
    explicit Monitor(InputDeviceHotplug& owner) : owner_(owner) {
        context_.reset(udev_new());
        if (!context_) return;
        // "udev", not "kernel": the kernel's announcement comes before udev has classified the
        // device and set the node's permissions.
        monitor_.reset(udev_monitor_new_from_netlink(context_.get(), "udev"));
        if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "input", nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor_.get()) < 0) {
            monitor_.reset();
            return;
        }
        notifier_ = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(monitor_.get()), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { receive(); });
    }

    ~Monitor() {
        if (!notifier_) return;
        // Possibly from inside the notifier's own signal: switched off now, deleted later.
        notifier_->setEnabled(false);
        notifier_->disconnect();
        notifier_.release()->deleteLater();
    }

    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    bool watching() const { return notifier_ != nullptr; }

private:
    // Every announcement waiting on the socket; stops as soon as a callback has destroyed us.
    void receive() {
        const std::weak_ptr<Monitor*> alive = lifetime_;
        while (const udev::Device device{udev_monitor_receive_device(monitor_.get())}) {
            announce(device.get());
            if (alive.expired()) return;
        }
    }

    // Callbacks run on copies: one may destroy the owner and the originals with it.
    void announce(udev_device* device) {
        const char* action = udev_device_get_action(device);
        if (!action) return;
        if (std::string_view(action) == "add") {
            const auto entry = inputDeviceEntry(device);
            if (!entry || !owner_.onAdded) return;
            auto added = owner_.onAdded;
            added(*entry);
        } else if (std::string_view(action) == "remove") {
            // Whatever the device was, its node is all the owner needs to let it go.
            const char* node = udev_device_get_devnode(device);
            if (!node || !owner_.onRemoved) return;
            auto removed = owner_.onRemoved;
            removed(node);
        }
    }

    InputDeviceHotplug& owner_;
    udev::Context context_;
    udev::Monitor monitor_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::shared_ptr<Monitor*> lifetime_ = std::make_shared<Monitor*>(this);
};

InputDeviceHotplug::InputDeviceHotplug() : monitor_(std::make_unique<Monitor>(*this)) {}

InputDeviceHotplug::~InputDeviceHotplug() = default;

bool InputDeviceHotplug::watching() const { return monitor_->watching(); }

}  // namespace ovrin::platform
