/*
 * Sends the paste chord through XTest on a connection it reconnects on demand. sendPaste runs its
 * checks in this order: the extension is present, the destination is in front, modifiers are
 * released, the caller's last look passes, and the destination is checked again. Only then does it
 * map keysyms to keycodes and post the chord. Each transition is announced to announce_ before it
 * is posted. The connection sits in a mutable optional so that const queries can replace a broken
 * one through liveConnection.
 */
#include "platform/x11/XTestPasteSender.h"

#include "core/async/Sleep.h"
#include "core/shortcut/KeyCodes.h"
#include "platform/x11/ServerKeyboard.h"
#include "platform/x11/TerminalWindows.h"
#include "platform/x11/WindowProcess.h"

#include <X11/keysym.h>
#include <xcb/xtest.h>

#include <vector>

namespace ovrin::platform {

XTestPasteSender::XTestPasteSender(Announce announce, std::string display)
    : announce_(std::move(announce)), display_(std::move(display)) {}

// xcb_get_extension_data answers for the XTEST extension on the current connection, which may have
// just been reconnected.
bool XTestPasteSender::canSend() const {
    const auto* x = live();
    if (!x) return false;
    const auto* extension = xcb_get_extension_data(x->get(), &xcb_test_id);
    return extension && extension->present;
}

std::optional<std::uint64_t> XTestPasteSender::activeWindow() const {
    const auto* x = live();
    if (!x) return std::nullopt;
    return platform::activeWindow(x->get(), x->root);
}

// Every wait (modifiersReleased, lastLook) yields to the executor. That is why frontIs runs both
// before and after them.
async::Task<PasteSending::Outcome> XTestPasteSender::sendPaste(PasteDestination destination, LastLook lastLook) {
    if (!canSend()) co_return Outcome::notPossible;
    if (!frontIs(destination)) co_return Outcome::destinationChanged;
    if (!co_await modifiersReleased()) co_return Outcome::destinationChanged;
    if (lastLook && !co_await lastLook()) co_return Outcome::destinationChanged;
    // The waits gave the user time to switch windows; from here to the keys nothing waits.
    if (!frontIs(destination)) co_return Outcome::destinationChanged;

    // The keyboard map is read fresh for each paste, so layout changes made since the last paste
    // are honoured. A keysym with no keycode in it makes the paste notPossible.
    const auto map = keyboardMap();
    if (!map) co_return Outcome::notPossible;
    std::vector<Keysym> keysyms;
    switch (destination.keys) {
    case Keys::controlV: keysyms = {XK_Control_L, XK_v}; break;
    case Keys::controlShiftV: keysyms = {XK_Control_L, XK_Shift_L, XK_v}; break;
    case Keys::shiftInsert: keysyms = {XK_Shift_L, XK_Insert}; break;
    }
    std::vector<Keycode> chord;
    for (const auto keysym : keysyms) {
        const auto keycode = keycodeFor(*map, keysym);
        if (!keycode) co_return Outcome::notPossible;
        chord.push_back(*keycode);
    }
    const auto* connection = live();
    if (!connection) co_return Outcome::notPossible;
    auto* x = connection->get();
    // Keys go down in chord order and come up in reverse. For controlShiftV that is Control, Shift
    // and v down, then v, Shift and Control up, so the modifiers stay held until v is released.
    for (const auto key : chord) post(x, key, true);
    for (auto key = chord.rbegin(); key != chord.rend(); ++key) post(x, *key, false);
    // A round trip: the keys have reached the server when this returns.
    XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    co_return focus ? Outcome::sent : Outcome::notPossible;
}

// A connection broken by a restarted X server is replaced on the next use.
const XcbConnection* XTestPasteSender::live() const { return liveConnection(connection_, display_); }

bool XTestPasteSender::frontIs(const PasteDestination& destination) const {
    const auto* x = live();
    if (!x) return false;
    const auto window = platform::activeWindow(x->get(), x->root);
    if (!window || (destination.window && *window != *destination.window)) return false;
    return windowProcess(x->get(), *window) == destination.pid;
}

PasteSending::Keys XTestPasteSender::keysFor(std::optional<bool> terminal) const {
    // An explicit false skips the window-class lookup entirely. Otherwise a class that pastes
    // PRIMARY with Shift+Insert wins, even when terminal is true.
    if (terminal == false) return Keys::controlV;
    const auto windowClass = frontWindowClass();
    if (windowClass && pastesPrimaryWithShiftInsert(*windowClass)) return Keys::shiftInsert;
    // A terminal is recognised by the caller saying so or by the front window's class. Everything
    // else gets Control+V.
    if (terminal == true || (windowClass && isTerminalWindow(*windowClass))) return Keys::controlShiftV;
    return Keys::controlV;
}

std::optional<WindowClass> XTestPasteSender::frontWindowClass() const {
    const auto* connection = live();
    if (!connection) return std::nullopt;
    auto* x = connection->get();
    const auto window = platform::activeWindow(x, connection->root);
    if (!window) return std::nullopt;
    // The length is counted in 32-bit units, so at most 1024 bytes of WM_CLASS are read. A reply
    // that is not 8-bit data yields no class.
    const auto cookie = xcb_get_property(x, 0, *window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(x, cookie, nullptr));
    if (!reply || reply->format != 8) return std::nullopt;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return parseWindowClass({bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))});
}

std::optional<KeyboardMap> XTestPasteSender::keyboardMap() const {
    const auto* connection = live();
    if (!connection) return std::nullopt;
    return readKeyboardMap(connection->get());
}

// A missing connection or a failed query counts as nothing held, so the paste is not held back by
// an unreadable keymap.
bool XTestPasteSender::modifierHeld(const KeyboardMap& map) const {
    const auto* connection = live();
    if (!connection) return false;
    auto* x = connection->get();
    XcbReply<xcb_query_keymap_reply_t> reply(xcb_query_keymap_reply(x, xcb_query_keymap(x), nullptr));
    if (!reply) return false;
    KeysDown keys;
    // The reply is the server's 32-byte bitmap of keys down. It is tested against every keycode
    // that carries a shortcut modifier keysym.
    std::copy(std::begin(reply->keys), std::end(reply->keys), keys.begin());
    return anyDown(keys, keycodesWith(map, shortcutModifierKeysyms()));
}

// True once no modifier is held, false when one still is after `modifierWait`. Asks the X server
// for the keys held down, since a key's release goes only to the window in front.
async::Task<bool> XTestPasteSender::modifiersReleased() {
    const auto map = keyboardMap();
    if (!map) co_return false;
    auto& task = co_await async::thisTask();
    // The map is read once and the deadline is fixed up front. With 0.5 s and 0.02 s that allows
    // about 25 polls before giving up.
    const auto giveUp = task.executor().now() + modifierWait;
    while (modifierHeld(*map)) {
        if (task.executor().now() >= giveUp) co_return false;
        co_await async::sleep(modifierPoll);
    }
    co_return true;
}

void XTestPasteSender::post(xcb_connection_t* x, Keycode keycode, bool down) {
    // The announced code uses the shared key numbering, matching what rawInputFromXInput produces
    // for the same key. That lets a listener recognise the echo.
    if (announce_)
        announce_(RawInput{down ? RawInput::Kind::keyDown : RawInput::Kind::keyUp, keycode - keys::x11Offset, false});
    postKey(x, keycode, down);
}

}  // namespace ovrin::platform
