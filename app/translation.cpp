/*
 * Both functions load the catalogue matching the locale's languages into the given translator and
 * install it only when loading succeeded; the program's catalogue comes from the compiled-in
 * resources, Qt's from Qt's own translations folder.
 */
#include "translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool installTranslation(QTranslator *translator, const QLocale &locale)
{
    // lumenforge_<language>.qm, compiled into the resources by the build.
    if (!translator->load(locale, QStringLiteral("lumenforge"), QStringLiteral("_"),
                          QStringLiteral(":/i18n")))
        return false;
    return QCoreApplication::installTranslator(translator);
}

bool installQtTranslation(QTranslator *translator, const QLocale &locale)
{
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(translator);
}
