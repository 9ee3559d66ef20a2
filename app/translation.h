#pragma once

#include <QLocale>

class QTranslator;

// Loads the program's compiled-in translation for locale's languages into
// translator and installs it in the application. False (and nothing
// installed) when the program has no translation for them, as for English.
bool installTranslation(QTranslator *translator, const QLocale &locale);

// Loads Qt's own catalogue (qtbase_<language>.qm, from Qt's translations
// folder) for locale's languages and installs it: the texts Qt draws itself,
// such as a line edit's context menu. False when Qt has none for them.
bool installQtTranslation(QTranslator *translator, const QLocale &locale);
