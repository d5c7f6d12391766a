#pragma once

#include "core/async/Executor.h"
#include "core/insertion/Pasteboard.h"
#include "platform/llm/WorkerThreads.h"
#include "platform/x11/XcbConnection.h"

#include <QClipboard>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>

namespace ovrin::platform {

class StoredMimeData;

// An X11 selection, the CLIPBOARD unless told otherwise. Writing goes through Qt, which owns the selection and serves it to other
// programs from the main thread. Reading another program's clipboard asks its owner directly,
// on a worker thread with a connection of its own, so that a slow or frozen owner costs the
// main thread nothing; a clipboard this program wrote is read back from its own copy. Needs the
// QGuiApplication on the xcb platform. Main thread only.
class X11Clipboard final : public Pasteboard {
public:
    // `display` is the X server Qt uses (empty: $DISPLAY); `copyLimit` bounds a whole copy.
    // `mode` is the CLIPBOARD (QClipboard::Clipboard) or the PRIMARY selection (Selection), which
    // X terminals such as xterm paste with Shift+Insert.
    explicit X11Clipboard(std::string display = {}, async::Duration copyLimit = async::seconds(1),
                          QClipboard::Mode mode = QClipboard::Clipboard);
    ~X11Clipboard() override;

    void replaceWithText(const std::string& text) override;
    // Asks the X server too: a copy made a moment ago is known there before Qt reads the event
    // that tells it, and a restore must not write over it.
    std::uint64_t changeCount() const override;
    async::Task<std::optional<std::vector<PasteboardItem>>> copyItems() override;
    bool offerText(const std::string& text) override;
    std::uint64_t offerReads() const override { return *offerReads_; }
    void restoreItems(const std::vector<PasteboardItem>& items) override;

private:
    bool write(std::unique_ptr<StoredMimeData> data);
    void clipboardChanged(QClipboard::Mode mode);
    bool holdsOurData() const;
    // Whether the window Qt took the selection with still owns it, as the X server says now; true
    // when the server cannot be asked, so that nothing is held back on a guess.
    bool serverSaysOurs() const;
    std::optional<xcb_window_t> selectionOwner() const;
    std::vector<PasteboardItem> ownItems() const;

    std::string display_;
    async::Duration copyLimit_;
    QClipboard::Mode mode_;
    // Qt deletes what it was given as soon as anyone else takes the clipboard.
    QPointer<QMimeData> written_;
    mutable std::uint64_t changes_ = 0;
    mutable std::optional<XcbConnection> x_;
    // The window Qt took the selection with at our last write, until someone else takes it.
    mutable std::optional<xcb_window_t> ownerWindow_;
    std::shared_ptr<std::uint64_t> offerReads_ = std::make_shared<std::uint64_t>(0);
    QObject receiver_;
    WorkerThreads workers_;
};

}  // namespace ovrin::platform
