#pragma once

#include "core/async/Task.h"
#include "core/insertion/Pasteboard.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ovrin {

// Lends the user's clipboard to one paste. Making a lease copies everything on the clipboard and
// then offers the dictated text in its place; restoring puts the user's contents back, unless
// somebody wrote to the clipboard after the lease did: a copy the user makes meanwhile always
// wins. Main executor only.
class PasteboardLease {
public:
    // Copies the clipboard and offers `text`. None, with the clipboard as it was, when a
    // representation could not be copied, another program wrote during the copy, or the
    // clipboard could not be taken.
    static async::Task<std::shared_ptr<PasteboardLease>> create(std::string text, std::shared_ptr<Pasteboard> board);

    PasteboardLease(const PasteboardLease&) = delete;
    PasteboardLease& operator=(const PasteboardLease&) = delete;

    // Puts the saved contents back when nobody wrote since the lease (an empty clipboard stays
    // empty), and drops the copies either way. Only the first call does anything.
    void restore();
    bool restored() const noexcept { return restored_; }

    // Whether some program has fetched the offered text: the destination took the paste.
    bool offerFetched() const;
    // Whether anyone wrote to the clipboard after the lease did, so that restoring leaves it be.
    bool overwritten() const;

private:
    PasteboardLease(std::shared_ptr<Pasteboard> board, std::vector<PasteboardItem> saved, std::uint64_t changeCount,
                    std::uint64_t offerReads);

    const std::shared_ptr<Pasteboard> board_;
    std::vector<PasteboardItem> saved_;
    const std::uint64_t changeCount_;
    const std::uint64_t offerReadsAtOffer_;
    bool restored_ = false;
};

}  // namespace ovrin
