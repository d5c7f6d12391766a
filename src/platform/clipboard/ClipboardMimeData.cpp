/*
 * Qt clipboard data that keeps the pasteboard items it was built from and serves the byte strings
 * formatsToServe picks for them. Formats and bytes are kept in two parallel lists and looked up by
 * a shared index. The offered-text variant adds a password-manager hint and counts successful
 * fetches in a counter it shares with its creator.
 */
#include "platform/clipboard/ClipboardMimeData.h"

namespace ovrin::platform {

namespace {

// KDE's clipboard (and those that follow it) keep nothing offered with this hint.
constexpr const char* passwordManagerHint = "x-kde-passwordManagerHint";

}  // namespace

StoredMimeData::StoredMimeData(std::vector<PasteboardItem> items) : items_(std::move(items)) {
    // formats_ and bytes_ grow together, so an index found in one names the matching entry of the
    // other.
    for (const auto& [type, bytes] : formatsToServe(items_)) {
        formats_.push_back(QString::fromStdString(type));
        bytes_.push_back(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
}

QStringList StoredMimeData::formats() const { return formats_; }

bool StoredMimeData::hasFormat(const QString& format) const { return formats_.contains(format); }

QVariant StoredMimeData::retrieveData(const QString& format, QMetaType) const {
    const auto index = formats_.indexOf(format);
    // An unknown format gives an invalid QVariant, which the offered-text override leaves
    // uncounted.
    if (index < 0) return {};
    return bytes_[static_cast<std::size_t>(index)];
}

PasteboardItem plainTextItem(const std::string& text) {
    return PasteboardItem{{{"UTF8_STRING", text}, {"text/plain;charset=utf-8", text}}};
}

OfferedTextMimeData::OfferedTextMimeData(const std::string& text, std::shared_ptr<std::uint64_t> reads)
    : StoredMimeData({PasteboardItem{
          {{"UTF8_STRING", text}, {"text/plain;charset=utf-8", text}, {passwordManagerHint, "secret"}}}}),
      reads_(std::move(reads)) {}

QVariant OfferedTextMimeData::retrieveData(const QString& format, QMetaType type) const {
    auto data = StoredMimeData::retrieveData(format, type);
    // Fetches of the hint itself are not counted, so a manager checking for it does not add to the
    // reads.
    if (data.isValid() && format != QLatin1String(passwordManagerHint)) ++*reads_;
    return data;
}

}  // namespace ovrin::platform
