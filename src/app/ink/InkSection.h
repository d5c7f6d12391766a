#pragma once

#include <QWidget>

class QVBoxLayout;

namespace ovrin::app {

class InkHeading;

// A titled group of a page: the title as a heading, a hairline, then the content stacked below.
class InkSection : public QWidget {
    Q_OBJECT
public:
    explicit InkSection(const QString& title, QWidget* parent = nullptr);

    // Adds a row (or any widget) below the ones already there, at the full width.
    void addWidget(QWidget* widget);

    InkHeading* title() const { return title_; }

private:
    InkHeading* title_ = nullptr;
    QVBoxLayout* content_ = nullptr;
};

}  // namespace ovrin::app
