#include "app/ink/InkAccessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

#include <mutex>

namespace ovrin::app {

namespace {

// The accessible name is the widget's own (its text or its label); only the role differs from
// what Qt would choose.
QAccessibleInterface* inkInterface(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (className == QLatin1String("ovrin::app::InkHeading"))
        return new QAccessibleWidget(widget, QAccessible::Heading);
    if (className == QLatin1String("ovrin::app::PermissionState"))
        return new QAccessibleWidget(widget, QAccessible::StaticText);
    return nullptr;
}

}  // namespace

void installInkAccessibility() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(inkInterface); });
}

}  // namespace ovrin::app
