#include "platform/input/InputDeviceReader.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace ovrin::platform {

namespace {

// Reads made for one wake-up of the event loop. A device that never runs dry (a stuck driver,
// a writer flooding a pipe) then shares the thread with everything else instead of holding it;
// the notifier wakes the loop again for the rest.
constexpr int readsPerWakeUp = 16;

// Invokes a copy: a callback that destroys the reader also destroys the original.
template <typename... Args>
void invoke(const std::function<void(Args...)>& callback, Args... args) {
    if (!callback) return;
    auto copy = callback;
    copy(args...);
}

}  // namespace

void InputDeviceReader::NotifierRelease::operator()(QSocketNotifier* notifier) const {
    // Possibly from inside the notifier's own signal: it is switched off now and deleted later.
    notifier->setEnabled(false);
    notifier->disconnect();
    notifier->deleteLater();
}

InputDeviceReader::InputDeviceReader(FileDescriptor device)
    : device_(std::move(device)), notifier_(new QSocketNotifier(device_.get(), QSocketNotifier::Read)),
      lifetime_(std::make_shared<InputDeviceReader*>(this)) {
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readAvailable(); });
}

InputDeviceReader::~InputDeviceReader() = default;

void InputDeviceReader::readAvailable() {
    for (int reads = 0; reads < readsPerWakeUp; ++reads) {
        const ssize_t got = ::read(device_.get(), buffer_.data() + buffered_, buffer_.size() - buffered_);
        if (got > 0) {
            buffered_ += static_cast<std::size_t>(got);
            if (!deliverWholeRecords()) return;
        } else if (got == 0) {
            return end(0);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        } else if (errno != EINTR) {
            return end(errno);
        }
    }
}

bool InputDeviceReader::deliverWholeRecords() {
    const std::weak_ptr<InputDeviceReader*> alive = lifetime_;
    std::size_t used = 0;
    for (; buffered_ - used >= sizeof(input_event); used += sizeof(input_event)) {
        input_event record;
        std::memcpy(&record, buffer_.data() + used, sizeof record);
        const auto decoded = decoder_.decode(record);
        if (!decoded) continue;
        if (const auto* input = std::get_if<RawInput>(&*decoded)) invoke<const RawInput&>(onInput, *input);
        else invoke(onLost);
        if (alive.expired()) return false;
    }
    std::memmove(buffer_.data(), buffer_.data() + used, buffered_ - used);
    buffered_ -= used;
    return true;
}

void InputDeviceReader::end(int error) {
    notifier_.reset();
    device_.reset();
    invoke(onEnded, error);
}

}  // namespace ovrin::platform
