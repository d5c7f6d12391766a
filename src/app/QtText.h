#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace ovrin::app {

// The core's UTF-8 text as Qt's, and back.
inline QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace ovrin::app
