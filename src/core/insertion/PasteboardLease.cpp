#include "core/insertion/PasteboardLease.h"

#include <utility>

namespace ovrin {

async::Task<std::shared_ptr<PasteboardLease>> PasteboardLease::create(std::string text,
                                                                      std::shared_ptr<Pasteboard> board) {
    const auto before = board->changeCount();
    auto saved = co_await board->copyItems();
    if (!saved) co_return nullptr;
    // Another program took the clipboard while its contents were being fetched: what was copied
    // may be half of the old owner's and half of the new one's.
    if (board->changeCount() != before) co_return nullptr;

    if (!board->offerText(text)) {
        board->restoreItems(*saved);
        co_return nullptr;
    }
    const auto changeCount = board->changeCount();
    const auto offerReads = board->offerReads();
    co_return std::shared_ptr<PasteboardLease>(
        new PasteboardLease(std::move(board), std::move(*saved), changeCount, offerReads));
}

PasteboardLease::PasteboardLease(std::shared_ptr<Pasteboard> board, std::vector<PasteboardItem> saved,
                                 std::uint64_t changeCount, std::uint64_t offerReads)
    : board_(std::move(board)), saved_(std::move(saved)), changeCount_(changeCount), offerReadsAtOffer_(offerReads) {}

void PasteboardLease::restore() {
    if (restored_) return;
    restored_ = true;
    if (!overwritten()) board_->restoreItems(saved_);
    // The copies may be large (an image); nothing needs them any more.
    std::vector<PasteboardItem>().swap(saved_);
}

bool PasteboardLease::offerFetched() const { return board_->offerReads() > offerReadsAtOffer_; }

bool PasteboardLease::overwritten() const { return board_->changeCount() != changeCount_; }

}  // namespace ovrin
