// The main window's translation context. The window's own texts are
// translated as "ConnectDialog"; the pages, bar entries, rows and dialogs it
// builds elsewhere belong to the same context, and take their texts through
// WindowText::tr() so that the context is named in one place.
#pragma once

#include <QCoreApplication>

class WindowText
{
    Q_DECLARE_TR_FUNCTIONS(ConnectDialog)
};
