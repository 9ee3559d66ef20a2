/*
 * Turns reasons into the store's user-facing problem texts, translated under the "CredentialStore"
 * context; failure() logs such a text as a warning in lcStore and returns it in an unsuccessful
 * StoreResult.
 */
#include "storetext.h"

#include <QCoreApplication>
#include <QLocale>

Q_LOGGING_CATEGORY(lcStore, "lumenforge.store")

namespace CredentialStore {

QString tr(const char *text)
{
    return QCoreApplication::translate("CredentialStore", text);
}

QString maxFileSizeText()
{
    // The C locale keeps the size text the same under any user locale; it uses no decimals and IEC
    // units.
    return QLocale::c().formattedDataSize(MaxFileSize, 0, QLocale::DataSizeIecFormat);
}

QString readProblem(const QString &reason, const QString &path)
{
    return tr("The credentials file %1 could not be read: %2.").arg(path, reason);
}

QString unchangedProblem(const QString &reason)
{
    return tr("The credentials file %1 was left unchanged: %2.").arg(yamlPath(), reason);
}

QString writeProblem(const QString &reason)
{
    return tr("The credentials file %1 could not be written: %2.").arg(yamlPath(), reason);
}

StoreResult failure(const QString &error)
{
    qCWarning(lcStore, "%s", qUtf8Printable(error));
    return StoreResult{false, error};
}

} // namespace CredentialStore
