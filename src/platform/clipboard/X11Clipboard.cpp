#include "platform/clipboard/X11Clipboard.h"

#include "core/async/Completion.h"
#include "platform/clipboard/ClipboardMimeData.h"
#include "platform/clipboard/SelectionReader.h"

#include <QGuiApplication>

#include <chrono>
#include <system_error>

namespace ovrin::platform {

X11Clipboard::X11Clipboard(std::string display, async::Duration copyLimit, QClipboard::Mode mode)
    : display_(std::move(display)), copyLimit_(copyLimit), mode_(mode) {
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &receiver_,
                     [this](QClipboard::Mode mode) { clipboardChanged(mode); });
}

// The workers finish by their deadline; joining them waits at most that long.
X11Clipboard::~X11Clipboard() = default;

void X11Clipboard::replaceWithText(const std::string& text) {
    write(std::make_unique<StoredMimeData>(std::vector<PasteboardItem>{plainTextItem(text)}));
}

bool X11Clipboard::offerText(const std::string& text) {
    offerReads_ = std::make_shared<std::uint64_t>(0);
    return write(std::make_unique<OfferedTextMimeData>(text, offerReads_));
}

// Even an empty clipboard is one of ours, with nothing in it, rather than no clipboard at all:
// giving the clipboard up would be reported back later, by Qt, as someone else's change.
void X11Clipboard::restoreItems(const std::vector<PasteboardItem>& items) {
    write(std::make_unique<StoredMimeData>(items));
}

async::Task<std::optional<std::vector<PasteboardItem>>> X11Clipboard::copyItems() {
    if (holdsOurData()) co_return ownItems();
    using Copy = std::optional<Representations>;
    auto copy = async::Completion<Copy>::make();
    const auto deadline = std::chrono::steady_clock::now() + copyLimit_;
    try {
        const char* selection = mode_ == QClipboard::Selection ? "PRIMARY" : "CLIPBOARD";
        workers_.start([copy, display = display_, deadline, selection] {
            try {
                copy->finishValue(readClipboard(display, deadline, selection));
            } catch (...) {
                copy->finishValue(std::nullopt);
            }
        });
    } catch (const std::system_error&) {
        co_return std::nullopt;
    }
    auto representations = co_await copy->waitOrCancel();
    if (!representations) co_return std::nullopt;
    if (representations->empty()) co_return std::vector<PasteboardItem>{};
    co_return std::vector<PasteboardItem>{PasteboardItem{std::move(*representations)}};
}

bool X11Clipboard::write(std::unique_ptr<StoredMimeData> data) {
    auto* clipboard = QGuiApplication::clipboard();
    // Counted here rather than when Qt reports it: the report of our own write must not look like
    // someone else's.
    ++changes_;
    written_ = data.get();
    clipboard->setMimeData(data.release(), mode_);
    // Qt takes the selection and waits for the server to confirm it: the owner now is its window.
    ownerWindow_ = holdsOurData() ? selectionOwner() : std::nullopt;
    return holdsOurData();
}

// Qt reports every change of owner, ours included; a change that leaves our data in place is
// the report of our own write.
void X11Clipboard::clipboardChanged(QClipboard::Mode mode) {
    if (mode == mode_ && !holdsOurData()) ++changes_;
}

std::uint64_t X11Clipboard::changeCount() const {
    if (ownerWindow_ && !serverSaysOurs()) {
        ownerWindow_.reset();
        ++changes_;
    }
    return changes_;
}

std::optional<xcb_window_t> X11Clipboard::selectionOwner() const {
    const auto* x = liveConnection(x_, display_);
    if (!x) return std::nullopt;
    const xcb_atom_t selection =
        mode_ == QClipboard::Selection ? xcb_atom_t{XCB_ATOM_PRIMARY} : internAtom(x->get(), "CLIPBOARD");
    if (selection == XCB_ATOM_NONE) return std::nullopt;
    return platform::selectionOwner(x->get(), selection);
}

bool X11Clipboard::serverSaysOurs() const {
    if (!ownerWindow_) return true;
    const auto owner = selectionOwner();
    return !owner || *owner == *ownerWindow_;
}

bool X11Clipboard::holdsOurData() const {
    const auto* clipboard = QGuiApplication::clipboard();
    const bool owned = mode_ == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
    return written_ && owned && clipboard->mimeData(mode_) == written_.data();
}

std::vector<PasteboardItem> X11Clipboard::ownItems() const {
    const auto* stored = dynamic_cast<const StoredMimeData*>(written_.data());
    if (!stored) return {};
    std::vector<PasteboardItem> items;
    for (const auto& item : stored->items())
        if (!item.representations.empty()) items.push_back(item);
    return items;
}

}  // namespace ovrin::platform
