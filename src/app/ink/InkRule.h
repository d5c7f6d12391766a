#pragma once

#include <QWidget>

namespace ovrin::app {

// A hairline across the full width, in Ink.rule: what separates sections and rows.
class InkRule : public QWidget {
    Q_OBJECT
public:
    explicit InkRule(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ovrin::app
