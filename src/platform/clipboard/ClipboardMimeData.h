#pragma once

#include "core/insertion/Pasteboard.h"
#include "platform/clipboard/ClipboardTargets.h"

#include <QMimeData>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ovrin::platform {

// Clipboard contents this program wrote: served to other programs by Qt in the formats of
// formatsToServe, and kept as written, so that reading our own clipboard back gives exactly the
// items that were put there, without a trip through the X server.
class StoredMimeData : public QMimeData {
public:
    explicit StoredMimeData(std::vector<PasteboardItem> items);

    const std::vector<PasteboardItem>& items() const { return items_; }

    QStringList formats() const override;
    bool hasFormat(const QString& format) const override;

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override;

private:
    std::vector<PasteboardItem> items_;
    QStringList formats_;
    std::vector<QByteArray> bytes_;
};

// One text as the clipboard's only item, under the text targets programs ask for.
PasteboardItem plainTextItem(const std::string& text);

// Text lent to a paste: marked for clipboard managers as a secret, so that they leave it out of
// their history, and counting how often any program fetches the text itself. The count outlives
// the data, which Qt deletes as soon as something else takes the clipboard.
class OfferedTextMimeData final : public StoredMimeData {
public:
    OfferedTextMimeData(const std::string& text, std::shared_ptr<std::uint64_t> reads);

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override;

private:
    std::shared_ptr<std::uint64_t> reads_;
};

}  // namespace ovrin::platform
