#pragma once

#include "core/async/Task.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ovrin {

// One thing on the clipboard, in every representation its owner offered: (type, bytes) pairs in
// the owner's order. The X11 clipboard holds one such item; its types are the selection targets.
struct PasteboardItem {
    std::vector<std::pair<std::string, std::string>> representations;
    friend bool operator==(const PasteboardItem&, const PasteboardItem&) = default;
};

// The desktop's general clipboard. Main executor only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Empties the clipboard and puts `text` on it as plain text, to stay there.
    virtual void replaceWithText(const std::string& text) = 0;

    // For lending the clipboard to one paste:

    // Changes whenever another program takes the clipboard (or ours is replaced by anyone).
    virtual std::uint64_t changeCount() const = 0;
    // A copy of every representation on the clipboard now, fetched from its owner within a time
    // limit; an empty list for an empty clipboard; none when any representation could not be
    // fetched.
    virtual async::Task<std::optional<std::vector<PasteboardItem>>> copyItems() = 0;
    // Empties the clipboard and offers `text` as the paste's own, marked so that clipboard
    // managers leave it out of their history. False when the clipboard could not be taken.
    virtual bool offerText(const std::string& text) = 0;
    // How many times any program has fetched the text of the latest offer.
    virtual std::uint64_t offerReads() const = 0;
    // Empties the clipboard and puts `items` back; an empty list leaves it empty.
    virtual void restoreItems(const std::vector<PasteboardItem>& items) = 0;

protected:
    Pasteboard() = default;
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;
};

}  // namespace ovrin
