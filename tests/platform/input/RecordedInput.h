#pragma once

#include "core/shortcut/InputEvents.h"
#include "platform/input/FileDescriptor.h"
#include "platform/input/InputEventDecoder.h"

#include <linux/input.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <ostream>
#include <span>
#include <stdexcept>
#include <vector>

// Records as an input device delivers them, and a pipe to deliver them through.
namespace ovrin::test {

inline input_event record(int type, int code, int value) {
    input_event made{};
    made.type = static_cast<__u16>(type);
    made.code = static_cast<__u16>(code);
    made.value = value;
    return made;
}

inline input_event report() { return record(EV_SYN, SYN_REPORT, 0); }
inline input_event dropped() { return record(EV_SYN, SYN_DROPPED, 0); }

// What a USB keyboard sends for one transition of `code`: the scan code, the key, the report's end.
inline std::vector<input_event> keyReport(int code, int value, int scanCode = 0x700e6) {
    return {record(EV_MSC, MSC_SCAN, scanCode), record(EV_KEY, code, value), report()};
}

inline std::vector<input_event> joined(std::initializer_list<std::vector<input_event>> parts) {
    std::vector<input_event> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline RawInput down(int code) { return {RawInput::Kind::keyDown, code}; }
inline RawInput repeat(int code) { return {RawInput::Kind::keyDown, code, true}; }
inline RawInput up(int code) { return {RawInput::Kind::keyUp, code}; }
inline RawInput click(int button) { return {RawInput::Kind::buttonDown, button}; }

struct Pipe {
    platform::FileDescriptor readEnd;
    platform::FileDescriptor writeEnd;

    static Pipe open() {
        int ends[2];
        if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        return {platform::FileDescriptor(ends[0]), platform::FileDescriptor(ends[1])};
    }

    void write(std::span<const std::byte> bytes) const {
        if (::write(writeEnd.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("short write to the pipe");
    }
    void write(const std::vector<input_event>& records) const { write(std::as_bytes(std::span(records))); }
};

}  // namespace ovrin::test

namespace ovrin {

inline std::ostream& operator<<(std::ostream& out, const RawInput& input) {
    const char* kind = input.kind == RawInput::Kind::keyDown ? "keyDown"
        : input.kind == RawInput::Kind::keyUp                ? "keyUp"
                                                             : "buttonDown";
    return out << kind << ' ' << input.code << (input.repeat ? " (repeat)" : "");
}

}  // namespace ovrin
