#pragma once

#include <QLocale>

class QTranslator;

// Loads the program's compiled-in translation for locale's languages into
// translator and installs it in the application. False (and nothing
// installed) when the program has no translation for them, as for English.
bool installTranslation(QTranslator *translator, const QLocale &locale);
