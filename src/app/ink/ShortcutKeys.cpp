/*
 * Keeps one Keycap per key label of the chosen shortcut. rebuild replaces them all, carries over
 * the current ink and pressed state, and names the row after the shortcut's title.
 */
#include "app/ink/ShortcutKeys.h"

#include "app/ink/Keycap.h"
#include "core/ui/ShortcutKeycaps.h"

#include <QHBoxLayout>

namespace ovrin::app {

ShortcutKeys::ShortcutKeys(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    rebuild();
}

void ShortcutKeys::setChoice(ShortcutChoice choice) {
    // Keycaps are rebuilt only when the choice actually changes.
    if (choice == choice_) return;
    choice_ = choice;
    rebuild();
}

void ShortcutKeys::setPressed(bool pressed) {
    pressed_ = pressed;
    for (auto* keycap : keycaps_) keycap->setPressed(pressed);
}

void ShortcutKeys::setInk(const InkPalette& ink) {
    ink_ = ink;
    for (auto* keycap : keycaps_) keycap->setInk(ink);
}

void ShortcutKeys::rebuild() {
    // Destroying a child widget also takes it out of its parent's layout, so the row's layout is
    // left holding only the new keycaps.
    for (auto* keycap : keycaps_) delete keycap;
    keycaps_.clear();
    for (const auto label : shortcutKeycaps(choice_)) {
        // The labels are byte views converted as UTF-8 with an explicit length, so they need not
        // be null-terminated.
        auto* keycap = new Keycap(QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())), this);
        keycap->setInk(ink_);
        keycap->setPressed(pressed_);
        layout()->addWidget(keycap);
        keycaps_.push_back(keycap);
    }
    const auto name = title(choice_);
    setAccessibleName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

}  // namespace ovrin::app
