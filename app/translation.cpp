#include "translation.h"

#include <QCoreApplication>
#include <QTranslator>

bool installTranslation(QTranslator *translator, const QLocale &locale)
{
    // lumenforge_<language>.qm, compiled into the resources by the build.
    if (!translator->load(locale, QStringLiteral("lumenforge"), QStringLiteral("_"),
                          QStringLiteral(":/i18n")))
        return false;
    return QCoreApplication::installTranslator(translator);
}
