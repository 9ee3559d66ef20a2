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

// The regular face of the window's labels, fields and log views.
inline QString regularFontPath()
{
    return QStringLiteral(":/fonts/Poppins-Regular.ttf");
}

// A font on the semi-bold face. The regular and the semi-bold face register
// the same family, so the weight is what selects the face: asked for by
// family alone, the font would render in the regular face once both are
// registered.
QFont semiBoldFont();
