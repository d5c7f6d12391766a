#pragma once

#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace ovrin::app {

class InkLabel;

// One line of a section: a title and an optional detail on the leading side, controls on the
// trailing side at their natural size, a hairline below. The title's line is centred on the
// controls so that the title reads level with the text inside them.
class InkRow : public QWidget {
    Q_OBJECT
public:
    InkRow(const QString& title, const QString& detail = {}, QWidget* parent = nullptr);

    // Appends a control to the trailing side. A control without an accessible name of its own is named
    // by the row's title and described by its detail.
    void addTrailing(QWidget* control);

    InkLabel* title() const { return title_; }
    InkLabel* detail() const { return detail_; }

protected:
    bool event(QEvent* event) override;

private:
    void alignTitleWithTrailing();

    InkLabel* title_ = nullptr;
    InkLabel* detail_ = nullptr;
    QVBoxLayout* text_ = nullptr;
    QWidget* trailing_ = nullptr;
    QHBoxLayout* trailingLayout_ = nullptr;
};

}  // namespace ovrin::app
