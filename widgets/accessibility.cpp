/*
 * Hides decorative widgets from assistive technology and lets Shift+F10 open context menus.
 * markDecorative marks a widget with a dynamic property and, once per process, installs an
 * accessibility factory that answers only for marked widgets, giving them an interface with no
 * role, no text and the invisible state. openMenuOnShiftF10 installs an event filter, owned by the
 * widget, that turns Shift+F10 into a keyboard context-menu event.
 */
#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

const char decorativeProperty[] = "lumenforgeDecorative";

class DecorativeInterface : public QAccessibleWidget
{
public:
    explicit DecorativeInterface(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole)
    {
    }

    QString text(QAccessible::Text) const override { return {}; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = true;
        return s;
    }
};

// Returning nullptr for unmarked widgets leaves them to the other factories and Qt's default
// interfaces.
QAccessibleInterface *decorativeFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || !widget->property(decorativeProperty).toBool())
        return nullptr;
    return new DecorativeInterface(widget);
}

} // namespace

void markDecorative(QWidget *widget)
{
    // A function-local static runs the installation exactly once, however many widgets are marked.
    static const bool installed = [] {
        QAccessible::installFactory(decorativeFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(decorativeProperty, true);
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setAccessibleName(QString());
}

namespace {

class ShiftF10Menu : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Modifiers are compared exactly, so Ctrl+Shift+F10 or Alt+Shift+F10 pass through.
        if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        const QPoint below(0, widget->height());
        QContextMenuEvent request(QContextMenuEvent::Keyboard, below, widget->mapToGlobal(below));
        QCoreApplication::sendEvent(widget, &request);
        // Consuming the key press keeps the widget from also handling F10.
        return true;
    }
};

} // namespace

void openMenuOnShiftF10(QWidget *widget)
{
    widget->installEventFilter(new ShiftF10Menu(widget));
}
