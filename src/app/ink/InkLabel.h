#pragma once

#include "core/ui/Ink.h"

#include <QFont>
#include <QLabel>

namespace ovrin::app {

// The text styles of the pages, in pixels of the desktop's UI font (the large title in a serif).
enum class InkTextStyle { largeTitleSerif, headline, body, callout };

// Which Ink colour a text is drawn in.
enum class InkColour { text, secondary, red };

QFont inkStyleFont(InkTextStyle style);
Rgba inkColour(const InkPalette& palette, InkColour colour);

// A text in one Ink style and colour that follows the desktop between light and dark. Disabled,
// it fades like the controls beside it.
class InkLabel : public QLabel {
    Q_OBJECT
public:
    InkLabel(const QString& text, InkTextStyle style, InkColour colour, QWidget* parent = nullptr);

    void setColour(InkColour colour);

private:
    void applyInk();

    InkColour colour_;
};

// A title that assistive technologies announce as a heading.
class InkHeading : public InkLabel {
    Q_OBJECT
public:
    InkHeading(const QString& text, InkTextStyle style, QWidget* parent = nullptr);
};

}  // namespace ovrin::app
