#include "platform/input/InputEventDecoder.h"

namespace ovrin::platform {

namespace {

// EV_KEY carries buttons as well as keys. Touch surfaces, pens, joysticks and gamepads report
// their contacts and buttons there; treated as keys, a finger on a touchpad would read as
// typing and cancel a dictation.
bool isButton(int code) {
    return (code >= BTN_MISC && code < KEY_OK) || (code >= BTN_DPAD_UP && code <= BTN_DPAD_RIGHT) ||
        (code >= BTN_TRIGGER_HAPPY && code <= BTN_TRIGGER_HAPPY40);
}

// The X11 numbering of the three buttons that count as a click.
std::optional<int> clickButtonNumber(int code) {
    switch (code) {
    case BTN_LEFT: return 1;
    case BTN_MIDDLE: return 2;
    case BTN_RIGHT: return 3;
    default: return std::nullopt;
    }
}

// The values of an EV_KEY record.
constexpr int released = 0;
constexpr int pressed = 1;
constexpr int repeated = 2;

}  // namespace

std::optional<DecodedInput> InputEventDecoder::decode(const input_event& record) {
    if (record.type == EV_SYN && record.code == SYN_DROPPED) {
        const bool alreadyLost = discardingReport_;
        discardingReport_ = true;
        held_.reset();
        if (alreadyLost) return std::nullopt;
        return InputLost{};
    }
    if (discardingReport_) {
        if (record.type == EV_SYN && record.code == SYN_REPORT) discardingReport_ = false;
        return std::nullopt;
    }
    if (record.type != EV_KEY) return std::nullopt;
    return decodeKey(record.code, record.value);
}

std::optional<DecodedInput> InputEventDecoder::decodeKey(int code, int value) {
    if (isButton(code)) {
        const auto number = clickButtonNumber(code);
        if (!number || value != pressed) return std::nullopt;
        return RawInput{RawInput::Kind::buttonDown, *number};
    }
    if (code <= KEY_RESERVED || code >= keys::count) return std::nullopt;
    const auto bit = static_cast<std::size_t>(code);
    switch (value) {
    case released: held_.reset(bit); return RawInput{RawInput::Kind::keyUp, code};
    case pressed: held_.set(bit); return RawInput{RawInput::Kind::keyDown, code};
    case repeated: held_.set(bit); return RawInput{RawInput::Kind::keyDown, code, true};
    default: return std::nullopt;
    }
}

}  // namespace ovrin::platform
