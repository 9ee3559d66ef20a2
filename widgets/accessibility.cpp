#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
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
    static const bool installed = [] {
        QAccessible::installFactory(decorativeFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(decorativeProperty, true);
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setAccessibleName(QString());
}
