#pragma once

#include "core/shortcut/ShortcutChoice.h"
#include "core/ui/Ink.h"

#include <QWidget>

#include <vector>

namespace ovrin::app {

class Keycap;

// The dictation shortcut as a row of keycaps that are all held down together. Accessibility
// reads it as one element named after the shortcut ("Right Alt"), not key by key.
class ShortcutKeys : public QWidget {
    Q_OBJECT

public:
    explicit ShortcutKeys(QWidget* parent = nullptr);

    void setChoice(ShortcutChoice choice);
    ShortcutChoice choice() const { return choice_; }
    void setPressed(bool pressed);
    bool pressed() const { return pressed_; }
    void setInk(const InkPalette& ink);
    const std::vector<Keycap*>& keycaps() const { return keycaps_; }

private:
    void rebuild();

    ShortcutChoice choice_ = ShortcutChoice::rightOption;
    bool pressed_ = false;
    InkPalette ink_ = ink::light;
    std::vector<Keycap*> keycaps_;
};

}  // namespace ovrin::app
