#pragma once

#include <QWidget>

namespace ovrin::app {

// Whether a permission is given: a dot (solid ink when allowed, a hollow red ring when not) and
// "Allowed" or "Not allowed". Assistive technologies read it as one line, its label.
class PermissionState : public QWidget {
    Q_OBJECT
public:
    explicit PermissionState(QWidget* parent = nullptr);

    void setState(bool allowed, const QString& label);
    bool allowed() const { return allowed_; }
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool allowed_ = false;
};

}  // namespace ovrin::app
