/*
 * Builds the page text styles from the application font and resolves Ink colour roles against a
 * palette. InkLabel writes its colour into the widget palette at construction and again whenever
 * the shared desktop appearance changes. InkHeading adds the accessibility hook and names itself
 * by its text.
 */
#include "app/ink/InkLabel.h"

#include "app/ink/DesktopAppearance.h"
#include "app/ink/InkAccessibility.h"
#include "app/ink/InkPainting.h"

#include <QApplication>
#include <QFontDatabase>

namespace ovrin::app {

namespace {

// Picks the first preferred serif that is installed, falling back to the generic "serif" family
// name when neither is listed.
QString serifFamily() {
    const QStringList families = QFontDatabase::families();
    for (const char* preferred : {"Noto Serif", "DejaVu Serif"})
        if (families.contains(QLatin1String(preferred))) return QLatin1String(preferred);
    return QStringLiteral("serif");
}

}  // namespace

// The sizes here are fixed pixels and are not scaled with the desktop's text the way inkFont
// scales its sizes.
QFont inkStyleFont(InkTextStyle style) {
    QFont font = QApplication::font();
    switch (style) {
    case InkTextStyle::largeTitleSerif:
        font.setFamily(serifFamily());
        font.setPixelSize(26);
        font.setWeight(QFont::DemiBold);
        break;
    case InkTextStyle::headline:
        font.setPixelSize(13);
        font.setWeight(QFont::DemiBold);
        break;
    case InkTextStyle::body: font.setPixelSize(13); break;
    case InkTextStyle::callout: font.setPixelSize(12); break;
    }
    return font;
}

Rgba inkColour(const InkPalette& palette, InkColour colour) {
    switch (colour) {
    case InkColour::text: return palette.text;
    case InkColour::secondary: return palette.secondary;
    case InkColour::red: return palette.red;
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return palette.text;
}

InkLabel::InkLabel(const QString& text, InkTextStyle style, InkColour colour, QWidget* parent)
    : QLabel(text, parent), colour_(colour) {
    setFont(inkStyleFont(style));
    setWordWrap(true);
    // The connection is bound to this label as context, so it ends when the label is destroyed.
    connect(&DesktopAppearance::shared(), &DesktopAppearance::changed, this, [this] { applyInk(); });
    applyInk();
}

void InkLabel::setColour(InkColour colour) {
    if (colour == colour_) return;
    colour_ = colour;
    applyInk();
}

void InkLabel::applyInk() {
    const Rgba ink = inkColour(DesktopAppearance::shared().palette(), colour_);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, toQColor(ink));
    // The disabled group gets the same ink at reduced alpha, so a disabled label fades instead of
    // taking the style's own disabled colour.
    colours.setColor(QPalette::Disabled, QPalette::WindowText, toQColor(ink.withAlpha(disabledInkOpacity)));
    setPalette(colours);
}

InkHeading::InkHeading(const QString& text, InkTextStyle style, QWidget* parent)
    : InkLabel(text, style, InkColour::text, parent) {
    installInkAccessibility();
    setAccessibleName(text);
}

}  // namespace ovrin::app
