#include "credentialdocument.h"

#include "storetext.h"

#include <QHash>
#include <QThread>

#include <chrono>
#include <exception>

namespace CredentialStore {

namespace {

// Why an entry cannot be used at start-up, or an empty string when it can be
// read; *skip is set for an entry that lacks "identity" or "password".
QString entryProblem(const YAML::Node &entry, bool *skip)
{
    *skip = false;
    if (entry.IsScalar())
        return tr("it is a single value instead of a set of keys");
    const YAML::Node identity = entry.IsMap() ? lookup(entry, "identity") : YAML::Node();
    const YAML::Node password = entry.IsMap() ? lookup(entry, "password") : YAML::Node();
    if (!entry.IsMap() || !identity.IsDefined() || !password.IsDefined()) {
        *skip = true;
        return {};
    }
    if (!identity.IsScalar())
        return tr("\"identity\" is not a single value");
    if (!password.IsScalar())
        return tr("\"password\" is not a single value");
    const YAML::Node robots = lookup(entry, "robots");
    if (!robots.IsDefined() || !robots.IsSequence())
        return tr("\"robots\" is missing or is not a list");
    for (const YAML::Node &item : robots) {
        if (!item.IsScalar())
            return tr("an item of \"robots\" is not a single value");
    }
    return {};
}

// The migration of credentials.json; an empty document when the file is
// missing. A file that exists but cannot be used throws FileError when
// `strict`, and otherwise gives an empty document too.
YAML::Node legacyDocument(bool strict)
{
    QByteArray json;
    try {
        if (!readCredentialsFile(jsonPath(), &json))
            return YAML::Node();
    } catch (const FileError &e) {
        if (strict)
            throw;
        qCWarning(lcStore, "%s", qUtf8Printable(readProblem(e.reason(), e.path())));
        return YAML::Node();
    }
    qCDebug(lcStore, "No usable credentials.yaml; migrating credentials.json");
    return migrateLegacyJson(json, timestamp(std::chrono::system_clock::now()));
}

} // namespace

YAML::Node migrateLegacy()
{
    return legacyDocument(false);
}

namespace {

// A change waits this long, in all, for a file that another program is
// rewriting to settle: SettleReads reads, SettleWaitMs apart.
constexpr int SettleReads = 8;
constexpr int SettleWaitMs = 25;

// The document in the bytes of credentials.yaml (`exists` false: no file).
YAML::Node documentOf(const QString &path, bool exists, const QByteArray &text)
{
    if (!exists)
        return legacyDocument(true);
    if (!isUtf8Text(text))
        throw FileError(path, tr("it is not UTF-8 text"));
    YAML::Node doc = parseDocument(text);
    if (isUsableDocument(doc))
        return doc;
    // Empty, only comments, or a null: nothing in it can be lost.
    if (!doc.IsDefined() || doc.IsNull())
        return legacyDocument(true);
    // A damaged file (a truncated one, say) is not a missing one: the next
    // change would replace whatever the other writer can still recover.
    throw FileError(path, doc.IsSequence()
                              ? tr("it holds a list instead of a set of workspaces")
                              : tr("it holds a single value instead of a set of workspaces"));
}

// load(), for a change (`forChange`) or for reading only. The other writer
// rewrites the file in place (it truncates it, then writes): a read in that
// instant sees an empty file, or one that changes while it is read. Such a
// read is repeated after a short wait. A change also reads again a file that
// is empty or cannot be used, in case it is being rewritten; a file that
// stays empty is then taken for a missing one, as the format says, and one
// that keeps changing or stays unusable fails the change.
YAML::Node loadSettled(bool forChange)
{
    const QString path = yamlPath();
    for (int read = 1;; ++read) {
        const bool lastRead = read >= SettleReads;
        if (read > 1)
            QThread::msleep(SettleWaitMs);
        QByteArray text;
        bool steady = true;
        bool exists = false;
        try {
            exists = readCredentialsFile(path, &text, &steady);
        } catch (const FileError &) {
            if (forChange && !lastRead)
                continue;
            throw;
        }
        if (!steady) {
            if (lastRead) {
                throw FileError(path, tr("it kept changing while it was read; another program "
                                         "may be writing it"));
            }
            continue;
        }
        if (forChange && exists && text.trimmed().isEmpty() && !lastRead)
            continue;
        try {
            return documentOf(path, exists, text);
        } catch (...) {
            if (forChange && !lastRead)
                continue;
            throw;
        }
    }
}

} // namespace

YAML::Node load()
{
    return loadSettled(false);
}

namespace {

bool tryLoadSettled(YAML::Node *doc, QString *error, bool forChange)
{
    QString problem;
    try {
        *doc = loadSettled(forChange);
        return true;
    } catch (const FileError &e) {
        problem = readProblem(e.reason(), e.path());
    } catch (const std::exception &e) {
        problem = readProblem(reasonOf(e));
    } catch (...) {
        problem = readProblem(tr("unknown error"));
    }
    qCWarning(lcStore, "%s", qUtf8Printable(problem));
    if (error)
        *error = problem;
    return false;
}

} // namespace

bool tryLoad(YAML::Node *doc, QString *error)
{
    return tryLoadSettled(doc, error, false);
}

StoreResult save(const YAML::Node &doc)
{
    try {
        if (!hasCredentials(doc))
            return {};

        QByteArray text;
        QString reason;
        if (!documentText(doc, &text, &reason))
            return failure(writeProblem(reason));
        if (const QString problem = writeCredentialsFile(yamlPath(), text); !problem.isEmpty())
            return failure(writeProblem(problem));
        return {};
    } catch (const std::exception &e) {
        return failure(writeProblem(reasonOf(e)));
    } catch (...) {
        return failure(writeProblem(tr("unknown error")));
    }
}

StoreResult changeDocument(const std::function<StoreResult(YAML::Node &, bool &write)> &change)
{
    try {
        YAML::Node doc;
        QString error;
        if (!tryLoadSettled(&doc, &error, true))
            return StoreResult{false, error};
        bool write = true;
        if (StoreResult changed = change(doc, write); !changed || !write)
            return changed;
        return save(doc);
    } catch (const std::exception &e) {
        return failure(unchangedProblem(reasonOf(e)));
    } catch (...) {
        return failure(unchangedProblem(tr("unknown error")));
    }
}

StartupRead readWorkspaces(const YAML::Node &doc)
{
    StartupRead result;
    try {
        if (!hasCredentials(doc))
            return result;
        const YAML::Node credentials = lookup(doc, "credentials");
        if (credentials.IsSequence()) {
            result.problems << readProblem(
                tr("\"credentials\" is a list instead of a set of workspaces"));
            return result;
        }
        if (!credentials.IsMap())
            return result;

        // A repeated name reads the first entry of that name, as every
        // look-up by name does.
        QHash<QString, YAML::Node> firstEntry;
        for (auto it = credentials.begin(); it != credentials.end(); ++it) {
            try {
                QString name;
                if (!YAML::convert<QString>::decode(it->first, name)) {
                    result.problems << tr("An entry of the credentials file %1 was skipped: its "
                                          "name is not a single value.")
                                           .arg(yamlPath());
                    continue;
                }
                if (!firstEntry.contains(name))
                    firstEntry.insert(name, it->second);
                const YAML::Node entry = firstEntry.value(name);

                bool skip = false;
                const QString problem = entryProblem(entry, &skip);
                if (skip)
                    continue;
                if (!problem.isEmpty()) {
                    result.problems << tr("The workspace \"%1\" in the credentials file %2 was "
                                          "skipped: %3.")
                                           .arg(name, yamlPath(), problem);
                    continue;
                }
                StoredWorkspace workspace;
                workspace.name = name;
                workspace.identity = lookup(entry, "identity").as<QString>();
                const QByteArray encoded = lookup(entry, "password").as<QString>().toUtf8();
                workspace.password = QString::fromUtf8(QByteArray::fromBase64(encoded));
                workspace.robots = lookup(entry, "robots").as<QList<QString>>();
                result.workspaces.append(workspace);
            } catch (const std::exception &e) {
                result.problems << tr("An entry of the credentials file %1 was skipped: %2.")
                                       .arg(yamlPath(), reasonOf(e));
            }
        }
    } catch (const std::exception &e) {
        result.problems << readProblem(reasonOf(e));
    } catch (...) {
        result.problems << readProblem(tr("unknown error"));
    }
    return result;
}

} // namespace CredentialStore
