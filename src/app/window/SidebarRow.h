#pragma once

#include "app/window/WorkspacePage.h"
#include "core/ui/Ink.h"

#include <QAbstractButton>

namespace ovrin::app {

// One page's entry in the sidebar: its symbol and title on a rounded highlight when selected.
class SidebarRow : public QAbstractButton {
    Q_OBJECT

public:
    explicit SidebarRow(WorkspacePage page, QWidget* parent = nullptr);

    WorkspacePage page() const { return page_; }
    void setInk(const InkPalette& ink);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // The focus ring shows only when the keyboard brought the focus here.
    bool keyboardFocus_ = false;
    WorkspacePage page_;
    InkPalette ink_ = ink::light;
};

}  // namespace ovrin::app
