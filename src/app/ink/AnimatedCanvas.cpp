/*
 * Gives each animated drawing a repaint timer that runs only while the widget is visible and the
 * subclass's moves returns true. refresh re-evaluates both and is called on show, on hide and when
 * reduce-motion changes. Every canvas is reported to accessibility as invisible through a factory
 * installed by the first constructor.
 */
#include "app/ink/AnimatedCanvas.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <chrono>

namespace ovrin::app {

namespace {

// 1/60 second rounded up, so the rate never exceeds 60 frames per second.
constexpr std::chrono::milliseconds frameInterval(17);

// Screen readers skip the canvases: they only picture what the panel's own name says.
class HiddenCanvasAccessible : public QAccessibleWidget {
public:
    explicit HiddenCanvasAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

QAccessibleInterface* hiddenCanvasFactory(const QString&, QObject* object) {
    // Null for other objects lets Qt's other factories and defaults handle them.
    if (auto* canvas = qobject_cast<AnimatedCanvas*>(object)) return new HiddenCanvasAccessible(canvas);
    return nullptr;
}

}  // namespace

double frameTime() {
    using namespace std::chrono;
    constexpr auto referenceDate = sys_days(year(2001) / January / 1);
    return duration<double>(system_clock::now() - referenceDate).count();
}

AnimatedCanvas::AnimatedCanvas(QWidget* parent) : QWidget(parent) {
    // A function-local static installs the factory once per process, however many canvases are
    // built.
    static const bool factoryInstalled = (QAccessible::installFactory(hiddenCanvasFactory), true);
    (void)factoryInstalled;
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    frames_.setInterval(frameInterval);
    // Each tick only schedules a repaint, which Qt merges with one already pending.
    connect(&frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void AnimatedCanvas::setInk(const InkPalette& ink) {
    if (ink == ink_) return;
    ink_ = ink;
    update();
}

void AnimatedCanvas::setReduceMotion(bool reduceMotion) {
    if (reduceMotion == reduceMotion_) return;
    reduceMotion_ = reduceMotion;
    refresh();
}

void AnimatedCanvas::refresh() {
    if (isVisible() && moves()) {
        // A running timer is left alone rather than restarted, keeping its rhythm; setReduceMotion
        // calls refresh because moves may read that setting.
        if (!frames_.isActive()) frames_.start();
    } else {
        frames_.stop();
    }
    update();
}

void AnimatedCanvas::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void AnimatedCanvas::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    refresh();
}

}  // namespace ovrin::app
