// The store's texts for the user and its log category. Private to the store.
#pragma once

#include "credentialstore.h"

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace CredentialStore {

QString tr(const char *text);

// "1 MiB"
QString maxFileSizeText();

// "The credentials file PATH could not be read: REASON."
QString readProblem(const QString &reason, const QString &path = yamlPath());
// "The credentials file ... was left unchanged: REASON."
QString unchangedProblem(const QString &reason);
// "The credentials file ... could not be written: REASON."
QString writeProblem(const QString &reason);

// A failed operation: `error` is logged and returned.
StoreResult failure(const QString &error);

} // namespace CredentialStore
