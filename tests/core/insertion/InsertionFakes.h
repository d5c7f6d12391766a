#pragma once

// Stand-ins for the desktop the text inserter talks to: the accessibility reader, the paste
// keystroke and the clipboard. Each answers at once with what the test set, and remembers what
// it was asked, so that a test can play a dictation's insertion in virtual time.

#include "core/async/Task.h"
#include "core/insertion/AccessibilityReading.h"
#include "core/insertion/PasteSending.h"
#include "core/insertion/Pasteboard.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace ovrin {

// So that a failing comparison shows the clipboard's contents rather than bytes.
inline void PrintTo(const PasteboardItem& item, std::ostream* out) {
    *out << "{";
    for (const auto& [type, bytes] : item.representations) *out << " " << type << ": \"" << bytes << "\"";
    *out << " }";
}

}  // namespace ovrin

namespace ovrin::testing {

// An element of another application; two handles with the same id denote the same element.
struct FakeElement final : TextInsertionTarget::Element {
    explicit FakeElement(int id) : id(id) {}
    int id;
};

class ScriptedAccessibility final : public AccessibilityReading {
public:
    bool accessible = true;
    std::optional<std::int32_t> frontmost;
    // Answers to the next frontmost reads, before `frontmost` is used again.
    std::deque<std::optional<std::int32_t>> nextFrontmost;
    std::int32_t own = 1;
    std::map<std::int32_t, FocusedField> fields;
    // Processes on the bus with windows of their own; a process with a field is one anyway.
    std::set<std::int32_t> withTree;
    int focusedReads = 0;

    async::Task<bool> available() override { co_return accessible; }
    async::Task<std::optional<std::int32_t>> frontmostProcess() override {
        if (nextFrontmost.empty()) co_return frontmost;
        auto answer = nextFrontmost.front();
        nextFrontmost.pop_front();
        co_return answer;
    }
    async::Task<std::optional<FocusedField>> focusedField(std::int32_t pid) override {
        ++focusedReads;
        const auto found = fields.find(pid);
        if (found == fields.end()) co_return std::nullopt;
        co_return found->second;
    }
    async::Task<bool> exposesTree(std::int32_t pid) override {
        co_return withTree.contains(pid) || fields.contains(pid);
    }
    bool sameElement(const Element& first, const Element& second) const override {
        return dynamic_cast<const FakeElement&>(first).id == dynamic_cast<const FakeElement&>(second).id;
    }
    std::int32_t ownProcess() const override { return own; }

    // The field of `pid` as its application would now report it.
    FocusedField& field(std::int32_t pid) { return fields.at(pid); }
};

inline AccessibilityReading::FocusedField textField(int element, std::optional<std::string> text,
                                                    std::optional<TextInsertionTarget::Range> selection) {
    AccessibilityReading::FocusedField field;
    field.element = std::make_shared<FakeElement>(element);
    field.text = std::move(text);
    field.selection = selection;
    return field;
}

inline AccessibilityReading::FocusedField passwordField(int element) {
    AccessibilityReading::FocusedField field;
    field.element = std::make_shared<FakeElement>(element);
    field.secure = true;
    field.selection = TextInsertionTarget::Range{0, 0};
    return field;
}

// The clipboard. Like the X11 one, its counter moves with each of our writes and whenever
// another program takes it, and the fetch count starts again with each offer.
class ScriptedPasteboard final : public Pasteboard {
public:
    static constexpr const char* plainText = "text/plain;charset=utf-8";

    std::vector<PasteboardItem> items;
    std::uint64_t changes = 0;
    std::uint64_t reads = 0;
    bool unreadable = false;
    bool refusesOffer = false;
    // Runs while the items are being fetched from their owner.
    std::function<void()> duringCopy;
    // "offer <text>", "restore <n> items", "replace <text>", in order.
    std::vector<std::string> writes;

    void replaceWithText(const std::string& text) override {
        writes.push_back("replace " + text);
        items = {PasteboardItem{{{plainText, text}}}};
        ++changes;
    }
    std::uint64_t changeCount() const override { return changes; }
    async::Task<std::optional<std::vector<PasteboardItem>>> copyItems() override {
        if (duringCopy) duringCopy();
        if (unreadable) co_return std::nullopt;
        co_return items;
    }
    bool offerText(const std::string& text) override {
        if (refusesOffer) return false;
        writes.push_back("offer " + text);
        items = {PasteboardItem{{{plainText, text}}}};
        ++changes;
        reads = 0;
        return true;
    }
    std::uint64_t offerReads() const override { return reads; }
    void restoreItems(const std::vector<PasteboardItem>& saved) override {
        writes.push_back("restore " + std::to_string(saved.size()) + " items");
        items = saved;
        ++changes;
    }

    // Another program copies something.
    void copiedElsewhere(const std::string& text) {
        items = {PasteboardItem{{{"text/plain", text}}}};
        ++changes;
    }
    // The plain text on the clipboard now, or "(empty)"/"(other)".
    std::string text() const {
        if (items.empty()) return "(empty)";
        for (const auto& [type, bytes] : items.front().representations) {
            if (type == plainText || type == "text/plain") return bytes;
        }
        return "(other)";
    }
};

// The paste keystroke. When sent, the destination application fetches the clipboard at once
// (unless told not to) and `landed` plays what the application does with the text.
class ScriptedPasteSender final : public PasteSending {
public:
    struct Paste {
        std::int32_t pid;
        bool terminal;
        std::string pasted;  // what the destination found on the clipboard
        friend bool operator==(const Paste&, const Paste&) = default;
    };

    explicit ScriptedPasteSender(std::shared_ptr<ScriptedPasteboard> board) : board_(std::move(board)) {}

    bool allowed = true;
    Outcome outcome = Outcome::sent;
    bool destinationFetches = true;
    std::function<void(const std::string& pasted)> landed;
    std::vector<Paste> pastes;
    // The window in front, as the X server would say; the sender compares it with the destination's.
    std::optional<std::uint64_t> window = 7001;
    // What happens while the clipboard is lent and modifiers are waited for, before the last look.
    std::function<void()> meanwhile;

    // An X terminal in front, which pastes PRIMARY with Shift+Insert from `primary`.
    bool xterm = false;
    std::shared_ptr<ScriptedPasteboard> primary;

    bool canSend() const override { return allowed; }
    std::optional<std::uint64_t> activeWindow() const override { return window; }
    Keys keysFor(std::optional<bool> terminal) const override {
        if (terminal == false) return Keys::controlV;
        if (xterm) return Keys::shiftInsert;
        return terminal == true ? Keys::controlShiftV : Keys::controlV;
    }
    async::Task<Outcome> sendPaste(PasteDestination destination, LastLook lastLook) override {
        if (outcome != Outcome::sent) co_return outcome;
        if (meanwhile) meanwhile();
        if (!co_await lastLook()) co_return Outcome::destinationChanged;
        if (destination.window && window != destination.window) co_return Outcome::destinationChanged;
        auto& from = destination.keys == Keys::shiftInsert ? *primary : *board_;
        const auto pasted = from.text();
        pastes.push_back({destination.pid, destination.keys != Keys::controlV, pasted});
        if (destinationFetches) ++from.reads;
        if (landed) landed(pasted);
        co_return Outcome::sent;
    }

private:
    std::shared_ptr<ScriptedPasteboard> board_;
};

}  // namespace ovrin::testing
