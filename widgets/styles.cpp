/*
 * Provides the shared tooltip and menu style sheets and fonts loaded from Qt resources.
 * resourceFontFamily registers each resource path once and caches the result in a function-local
 * hash. resourceFont builds a font on that family, and semiBoldFont adds the DemiBold weight that
 * picks the semi-bold face.
 */
#include "styles.h"

#include <QFontDatabase>
#include <QHash>

QString toolTipStyle()
{
    return QStringLiteral(
        "QToolTip{background: #2f3136; color: #ecf2f5; padding: 2px; border: 1px solid #202225;}");
}

QString contextMenuStyle()
{
    return QStringLiteral(
        "QMenu::item{padding: 4px 8px;} QMenu::item:selected{background-color: #c0cdda}");
}

QString resourceFontFamily(const QString &resourcePath)
{
    // Registered families by resource path; a failed registration is
    // remembered as an empty family so it is not retried for every widget.
    static QHash<QString, QString> families;
    const auto found = families.constFind(resourcePath);
    if (found != families.constEnd())
        return *found;

    QString family;
    // addApplicationFont returns -1 on failure. A file that registers but reports no families also
    // ends up cached as an empty family.
    const int id = QFontDatabase::addApplicationFont(resourcePath);
    if (id != -1) {
        const QStringList registered = QFontDatabase::applicationFontFamilies(id);
        if (!registered.isEmpty())
            family = registered.constFirst();
    }
    families.insert(resourcePath, family);
    return family;
}

QFont resourceFont(const QString &resourcePath)
{
    QFont font;
    const QString family = resourceFontFamily(resourcePath);
    // With an empty family the font keeps the application's default family.
    if (!family.isEmpty())
        font.setFamily(family);
    return font;
}

QFont semiBoldFont()
{
    QFont font = resourceFont(semiBoldFontPath());
    font.setWeight(QFont::DemiBold);
    return font;
}
