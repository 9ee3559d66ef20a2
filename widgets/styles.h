#pragma once

#include <QFont>
#include <QString>

// Style sheet fragments shared by the windows and widgets.

// Appended to the style sheets of widgets that show tooltips.
QString toolTipStyle();

// The context menus of the robots tree and of the workspace buttons.
QString contextMenuStyle();

// The first family that the application font at resourcePath (":/fonts/...")
// registers. The font is registered with the font database once per path; an
// empty string is returned when registration fails. Needs a QGuiApplication.
QString resourceFontFamily(const QString &resourcePath);

// A font on resourceFontFamily(resourcePath); the default font when the
// resource cannot be registered.
QFont resourceFont(const QString &resourcePath);

// The semi-bold face the robots tree and its rows use.
inline QString semiBoldFontPath()
{
    return QStringLiteral(":/fonts/Poppins-SemiBold.ttf");
}
