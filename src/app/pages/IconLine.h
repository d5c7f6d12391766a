#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace ovrin::app {

// A line of text led by a symbol of the icon theme, both in one colour: a notice or a footnote.
class IconLine : public QWidget {
    Q_OBJECT

public:
    IconLine(QString iconName, const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    void setColour(const QColor& colour);
    void setTextFont(const QFont& font);

private:
    QString iconName_;
    QLabel* icon_;
    QLabel* text_;
};

}  // namespace ovrin::app
