/*
 * Reads every representation an X11 selection's owner offers, through a Requestor that holds its
 * own connection and an input-only window. readAll interns the atoms and creates the window, asks
 * who owns the selection, and fetches and filters TARGETS. It then fetches each kept target in
 * turn. fetch converts the selection into the window's property, waits for the owner's notice and
 * reads the property, switching to a piecewise loop when the owner marks it INCR. All waiting
 * shares one deadline, and any failed step abandons the whole copy.
 */
#include "platform/clipboard/SelectionReader.h"

#include "platform/x11/XcbConnection.h"

#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ovrin::platform {

namespace {

using Clock = std::chrono::steady_clock;
using Event = XcbReply<xcb_generic_event_t>;
using PropertyReply = XcbReply<xcb_get_property_reply_t>;

// Asks the clipboard's owner for one target after another and collects the answers in a
// property of its own invisible window.
class Requestor {
public:
    // x_ is read from connection_ after the move, which works because connection_ is declared
    // before x_.
    Requestor(XcbConnection connection, Clock::time_point deadline, const char* selection)
        : connection_(std::move(connection)), x_(connection_.get()), deadline_(deadline), selection_(selection) {}

    std::optional<Representations> readAll() {
        if (!prepare()) return std::nullopt;
        XcbReply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(x_, xcb_get_selection_owner(x_, clipboard_), nullptr));
        if (!owner) return std::nullopt;
        if (owner->owner == XCB_WINDOW_NONE) return Representations{};

        const auto targetList = fetch(targets_);
        if (!targetList) return std::nullopt;
        Representations copied;
        for (auto& [target, name] : copiedTargets(*targetList)) {
            auto bytes = fetch(target);
            if (!bytes) return std::nullopt;
            copied.emplace_back(std::move(name), std::move(*bytes));
        }
        return copied;
    }

private:
    bool prepare() {
        // The selection's name is always interned, so PRIMARY and CLIPBOARD take the same path.
        clipboard_ = internAtom(x_, selection_);
        targets_ = internAtom(x_, "TARGETS");
        incremental_ = internAtom(x_, "INCR");
        // The owner writes each answer into this property on our window, and it is read from
        // there.
        property_ = internAtom(x_, "OVRIN_CLIPBOARD_COPY");
        if (clipboard_ == XCB_ATOM_NONE || targets_ == XCB_ATOM_NONE || incremental_ == XCB_ATOM_NONE ||
            property_ == XCB_ATOM_NONE)
            return false;
        // The window is never mapped; it only names the requestor and holds the property.
        window_ = xcb_generate_id(x_);
        // Property changes tell when the next piece of an incremental transfer is there.
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(x_, 0, window_, connection_.root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        return true;
    }

    // The listed targets worth copying, with their names, each once, in the owner's order.
    std::vector<std::pair<xcb_atom_t, std::string>> copiedTargets(const std::string& list) {
        // The TARGETS reply is a list of 32-bit atoms, and trailing bytes that do not fill one are
        // ignored: 10 bytes give 2 atoms.
        std::vector<xcb_atom_t> atoms(list.size() / sizeof(xcb_atom_t));
        std::memcpy(atoms.data(), list.data(), atoms.size() * sizeof(xcb_atom_t));
        std::vector<xcb_get_atom_name_cookie_t> cookies;
        // All name requests go out before any reply is read, so the lookups cost one round trip
        // rather than one per atom.
        for (const auto atom : atoms) cookies.push_back(xcb_get_atom_name(x_, atom));
        std::vector<std::pair<xcb_atom_t, std::string>> targets;
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            XcbReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(x_, cookies[i], nullptr));
            if (!reply) continue;
            std::string name(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
            const bool listed = std::any_of(targets.begin(), targets.end(),
                                            [&](const auto& target) { return target.first == atoms[i]; });
            // Duplicates are compared by atom, so a target listed twice is fetched once, at its
            // first place.
            if (isCopiedTarget(name) && !listed) targets.emplace_back(atoms[i], std::move(name));
        }
        return targets;
    }

    // The owner's answer for `target`, or nothing when it refused or ran out of time.
    std::optional<std::string> fetch(xcb_atom_t target) {
        xcb_convert_selection(x_, window_, clipboard_, target, property_, XCB_CURRENT_TIME);
        xcb_flush(x_);
        const auto notify = waitFor([&](const xcb_generic_event_t& event) {
            // The top bit of response_type marks events sent by another client, which is how
            // owners send SelectionNotify; masking it lets those events match.
            if ((event.response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
            const auto& answer = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
            // Matching the target as well makes a late notice for an earlier request ignored.
            return answer.requestor == window_ && answer.selection == clipboard_ && answer.target == target;
        });
        if (!notify) return std::nullopt;
        // A property of None is the owner's refusal of this target.
        if (reinterpret_cast<const xcb_selection_notify_event_t*>(notify.get())->property == XCB_ATOM_NONE)
            return std::nullopt;
        // Reading the head first gives the size to ask for, and the type that marks an incremental
        // transfer.
        const auto head = propertyHead();
        if (!head || head->type == XCB_ATOM_NONE) return std::nullopt;
        if (head->type == incremental_) return fetchIncrementally();
        return takeProperty(head->bytes_after);
    }

    // The owner sends the data in pieces, each once the previous one was taken (deleted); an
    // empty piece ends the transfer.
    std::optional<std::string> fetchIncrementally() {
        // Deleting the INCR marker is the owner's cue to send the first piece.
        xcb_delete_property(x_, window_, property_);
        xcb_flush(x_);
        std::string data;
        for (;;) {
            const auto piece = waitFor([&](const xcb_generic_event_t& event) {
                if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
                const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
                // Only new values count; our own deletions also raise property notices, in the
                // deleted state.
                return change.window == window_ && change.atom == property_ && change.state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!piece) return std::nullopt;
            const auto head = propertyHead();
            if (!head) return std::nullopt;
            const auto bytes = takeProperty(head->bytes_after);
            if (!bytes) return std::nullopt;
            // takeProperty has already deleted the empty piece too, before the collected data is
            // returned.
            if (bytes->empty()) return data;
            data += *bytes;
        }
    }

    // The property's type and size, without its data.
    PropertyReply propertyHead() {
        return PropertyReply(xcb_get_property_reply(
            x_, xcb_get_property(x_, 0, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    }

    // Reads the whole property and deletes it, which tells an incremental owner to go on.
    std::optional<std::string> takeProperty(std::uint32_t size) {
        // Lengths are counted in 32-bit words, and one word beyond size/4 covers any remainder: 10
        // bytes ask for 3 words.
        const std::uint32_t words = size / 4 + 1;
        PropertyReply reply(xcb_get_property_reply(
            x_, xcb_get_property(x_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, words), nullptr));
        if (!reply) return std::nullopt;
        const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
        return std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }

    // The first event that `matches`, or nothing at the deadline or when the connection breaks.
    template <typename Matches>
    Event waitFor(Matches matches) {
        for (;;) {
            // Events that do not match are discarded, not kept for a later wait.
            while (Event event{xcb_poll_for_event(x_)}) {
                if (matches(*event)) return event;
            }
            if (xcb_connection_has_error(x_)) return {};
            // Rounding up waits out a remainder under a millisecond, so 0.4 ms becomes 1, instead
            // of giving up before the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            if (left <= 0) return {};
            pollfd socket{xcb_get_file_descriptor(x_), POLLIN, 0};
            ::poll(&socket, 1, static_cast<int>(left));
        }
    }

    XcbConnection connection_;
    xcb_connection_t* x_;
    Clock::time_point deadline_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    const char* selection_;
    // This holds the selection named by selection_, which is CLIPBOARD or PRIMARY.
    xcb_atom_t clipboard_ = XCB_ATOM_NONE;
    xcb_atom_t targets_ = XCB_ATOM_NONE;
    xcb_atom_t incremental_ = XCB_ATOM_NONE;
    xcb_atom_t property_ = XCB_ATOM_NONE;
};

}  // namespace

std::optional<Representations> readClipboard(const std::string& display, Clock::time_point deadline,
                                             const char* selection) {
    auto connection = connectToX(display);
    if (!connection) return std::nullopt;
    // The Requestor and the connection moved into it live only for this call.
    return Requestor(std::move(*connection), deadline, selection).readAll();
}

}  // namespace ovrin::platform
