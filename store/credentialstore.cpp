#include "credentialstore.h"

#include "configpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMap>
#include <QSaveFile>

#include <date/date.h>
#include <yaml-cpp/depthguard.h>

#include <cerrno>
#include <exception>
#include <functional>
#include <locale>
#include <new>
#include <string>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcStore, "lumenforge.store")

namespace CredentialStore {

namespace {

// More nodes than any credentials file holds; reached only by aliases that
// multiply or loop.
constexpr long MaxCompareNodes = 1000000;
// Deeper than the parser accepts; reached only by aliases that loop.
constexpr int MaxCompareDepth = 1024;

QString tr(const char *text)
{
    return QCoreApplication::translate("CredentialStore", text);
}

// File names go to yaml-cpp as the path's UTF-8 bytes.
std::string localName(const QString &path)
{
    return path.toUtf8().toStdString();
}

// A yaml-cpp error as a reason for the user: "error at line 3, column 5: ...".
QString reasonOf(const std::exception &e)
{
    if (dynamic_cast<const YAML::BadFile *>(&e))
        return tr("it cannot be opened for reading");
    if (dynamic_cast<const YAML::DeepRecursion *>(&e))
        return tr("its content is nested too deeply");
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return tr("there is not enough memory to read it");
    QString what = QString::fromUtf8(e.what());
    const QString prefix = QStringLiteral("yaml-cpp: ");
    if (what.startsWith(prefix))
        what.remove(0, prefix.size());
    return what;
}

QString readProblem(const QString &reason)
{
    return tr("The credentials file %1 could not be read: %2.").arg(yamlPath(), reason);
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

// Looks a key up without yaml-cpp's non-const indexing, which would leave an
// undefined placeholder behind (or turn a null or a sequence into a mapping).
YAML::Node lookup(const YAML::Node &node, const char *key)
{
    return node[key];
}

YAML::Node lookup(const YAML::Node &node, const QString &key)
{
    return node[key];
}

bool hasCredentials(const YAML::Node &doc)
{
    return doc.IsDefined() && doc.IsMap() && lookup(doc, "credentials").IsDefined();
}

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

// Explicit tags are part of the content; "?" and "!" only say whether a
// scalar was plain or quoted, which the emitter chooses anew.
bool sameTag(const std::string &a, const std::string &b)
{
    const auto nonSpecific = [](const std::string &tag) {
        return tag.empty() || tag == "?" || tag == "!";
    };
    return (nonSpecific(a) && nonSpecific(b)) || a == b;
}

// Whether two node trees hold the same document: kinds, scalar bytes,
// explicit tags and order. Aliased nodes are compared wherever they appear,
// so `budget` bounds the work for documents whose aliases multiply and
// `depth` the nesting of those whose aliases loop; running out of either
// counts as a difference.
bool sameDocument(const YAML::Node &a, const YAML::Node &b, long &budget, int depth = 0)
{
    if (--budget < 0 || depth > MaxCompareDepth || a.Type() != b.Type() ||
        !sameTag(a.Tag(), b.Tag()))
        return false;
    switch (a.Type()) {
    case YAML::NodeType::Scalar:
        return a.Scalar() == b.Scalar();
    case YAML::NodeType::Sequence:
    case YAML::NodeType::Map: {
        if (a.size() != b.size())
            return false;
        auto j = b.begin();
        for (auto i = a.begin(); i != a.end(); ++i, ++j) {
            if (a.IsMap() ? !sameDocument(i->first, j->first, budget, depth + 1) ||
                                !sameDocument(i->second, j->second, budget, depth + 1)
                          : !sameDocument(*i, *j, budget, depth + 1))
                return false;
        }
        return true;
    }
    default:
        return true;
    }
}

} // namespace

QString StartupRead::message() const
{
    return problems.join(QLatin1Char('\n'));
}

QString yamlPath()
{
    return ConfigPaths::credentialsYaml();
}

QString jsonPath()
{
    return ConfigPaths::credentialsJson();
}

QString timestamp(std::chrono::system_clock::time_point when)
{
    const auto ms = date::floor<std::chrono::milliseconds>(when);
    return QString::fromStdString(date::format(std::locale::classic(), "%FT%TZ", ms));
}

YAML::Node parseDocument(const QByteArray &yaml)
{
    return YAML::Load(yaml.toStdString());
}

bool isUsableDocument(const YAML::Node &root)
{
    return root.IsDefined() && root.IsMap();
}

YAML::Node migrateLegacyJson(const QByteArray &json, const QString &connectedAt)
{
    // Invalid UTF-8 becomes replacement characters; a parse error leaves an
    // empty object, so every value below reads as an empty string.
    const QByteArray utf8 = QString::fromUtf8(json).toUtf8();
    const QJsonObject legacy = QJsonDocument::fromJson(utf8).object();
    const auto text = [&legacy](const char *key) {
        return legacy.value(QLatin1String(key)).toString().toStdString();
    };

    // Emitting the shape and parsing it back gives the nodes the same form as
    // those of a document read from a file.
    YAML::Emitter out;
    out << YAML::BeginMap << YAML::Key << "credentials" << YAML::Value << YAML::BeginMap;
    out << YAML::Key << text("workspace") << YAML::Value << YAML::BeginMap;
    out << YAML::Key << "identity" << YAML::Value << text("identity");
    out << YAML::Key << "password" << YAML::Value << text("password");
    out << YAML::Key << "connected_at" << YAML::Value << connectedAt.toStdString();
    out << YAML::Key << "robots" << YAML::Value << YAML::BeginSeq << text("robot") << YAML::EndSeq;
    out << YAML::Key << "vaults" << YAML::Value << YAML::BeginMap << YAML::EndMap;
    out << YAML::EndMap << YAML::EndMap << YAML::EndMap;
    if (!out.good()) {
        qCWarning(lcStore, "The legacy credentials could not be converted: %s",
                  out.GetLastError().c_str());
        return YAML::Node();
    }
    YAML::Node doc = YAML::Load(std::string(out.c_str(), out.size()));

    // QJsonObject lists its keys in ascending order.
    QMap<QString, QString> vaults;
    const QJsonObject legacyVaults = legacy.value(QLatin1String("vaults")).toObject();
    for (auto it = legacyVaults.begin(); it != legacyVaults.end(); ++it)
        vaults.insert(it.key(), it.value().toString());
    const YAML::Node credentials = lookup(doc, "credentials");
    if (!credentials.IsMap() || credentials.size() != 1) {
        qCWarning(lcStore, "The legacy credentials could not be converted");
        return YAML::Node();
    }
    YAML::Node entry = credentials.begin()->second;
    entry["vaults"] = vaults;
    return doc;
}

YAML::Node migrateLegacy()
{
    QFile file(jsonPath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return YAML::Node();
    qCDebug(lcStore, "No usable credentials.yaml; migrating credentials.json");
    return migrateLegacyJson(file.readAll(), timestamp(std::chrono::system_clock::now()));
}

YAML::Node load()
{
    const QString path = yamlPath();
    if (!QFileInfo::exists(path))
        return migrateLegacy();
    YAML::Node doc = YAML::LoadFile(localName(path));
    if (!isUsableDocument(doc))
        return migrateLegacy();
    return doc;
}

bool tryLoad(YAML::Node *doc, QString *error)
{
    QString problem;
    try {
        *doc = load();
        return true;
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

bool documentText(const YAML::Node &doc, QByteArray *text, QString *error)
{
    YAML::Emitter out;
    out << doc;
    if (!out.good()) {
        if (error)
            *error = QString::fromStdString(out.GetLastError());
        return false;
    }
    QByteArray emitted(out.c_str(), static_cast<qsizetype>(out.size()));
    // The emitter can write text its own parser rejects (a key longer than
    // 1024 characters, for one), or text that reads back differently (it
    // replaces invalid UTF-8 in quoted scalars). Such a text must never
    // replace a readable file: nothing in it may change but the one edit.
    try {
        long budget = MaxCompareNodes;
        if (!sameDocument(doc, YAML::Load(emitted.toStdString()), budget)) {
            if (error)
                *error = tr("the changed document would not read back the same");
            return false;
        }
    } catch (const std::exception &e) {
        if (error)
            *error = tr("the changed document would not read back (%1)").arg(reasonOf(e));
        return false;
    }
    *text = emitted;
    return true;
}

StoreResult save(const YAML::Node &doc)
{
    const QString path = yamlPath();
    try {
        if (!hasCredentials(doc))
            return {};

        QByteArray text;
        QString reason;
        if (!documentText(doc, &text, &reason))
            return failure(writeProblem(reason));

        // The folder holds secrets: when it is missing, only its owner may
        // enter it. An existing folder keeps its mode.
        const QFileInfo folder(QFileInfo(path).absolutePath());
        if (!folder.isDir()) {
            QDir().mkpath(folder.absolutePath());
            const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
            if (!QDir().mkdir(folder.absoluteFilePath(), owner) &&
                !QFileInfo(folder.absoluteFilePath()).isDir()) {
                return failure(writeProblem(
                    tr("the folder %1 cannot be created").arg(folder.absoluteFilePath())));
            }
        }

        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return failure(writeProblem(file.errorString()));
        // The temporary file starts with the old file's mode (or the umask's);
        // restrict it before any secret goes in.
        if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            file.cancelWriting();
            return failure(writeProblem(file.errorString()));
        }
        // QSaveFile::commit() renames the temporary file over the old one even
        // when flushing its buffer fails, so flush and sync here and give up
        // on any error: the old file must never be replaced by a partial one.
        errno = 0;
        if (file.write(text) != text.size() || !file.flush()) {
            // A short write leaves Qt without a reason; the system has one.
            const QString error = errno != 0 ? qt_error_string(errno) : file.errorString();
            file.cancelWriting();
            return failure(writeProblem(error));
        }
        if (::fsync(file.handle()) != 0) {
            const QString error = qt_error_string(errno);
            file.cancelWriting();
            return failure(writeProblem(error));
        }
        if (!file.commit())
            return failure(writeProblem(file.errorString()));
        return {};
    } catch (const std::exception &e) {
        return failure(writeProblem(reasonOf(e)));
    } catch (...) {
        return failure(writeProblem(tr("unknown error")));
    }
}

namespace {

// One change to the file: reload the document, apply `change`, write the
// whole document back. A document that cannot be read, a change that refuses
// its shape and any library error leave the file exactly as it was.
StoreResult changeDocument(const std::function<StoreResult(YAML::Node &)> &change)
{
    try {
        YAML::Node doc;
        QString error;
        if (!tryLoad(&doc, &error))
            return StoreResult{false, error};
        if (const StoreResult refused = change(doc); !refused)
            return refused;
        return save(doc);
    } catch (const std::exception &e) {
        return failure(unchangedProblem(reasonOf(e)));
    } catch (...) {
        return failure(unchangedProblem(tr("unknown error")));
    }
}

} // namespace

StoreResult removeWorkspace(const QString &name)
{
    return changeDocument([&name](YAML::Node &doc) -> StoreResult {
        if (hasCredentials(doc)) {
            YAML::Node credentials = lookup(doc, "credentials");
            if (credentials.IsSequence()) {
                return failure(unchangedProblem(
                    tr("\"credentials\" is a list instead of a set of workspaces")));
            }
            if (credentials.IsMap())
                credentials.remove(name);
        }
        return {};
    });
}

StoreResult storeRobots(const QString &name, const QList<QString> &robots)
{
    return changeDocument([&name, &robots](YAML::Node &doc) -> StoreResult {
        // Only null or missing levels may be created; yaml-cpp would turn a
        // list into a mapping, or throw on a single value.
        if (hasCredentials(doc)) {
            const YAML::Node credentials = lookup(doc, "credentials");
            if (!credentials.IsNull()) {
                if (!credentials.IsMap()) {
                    return failure(
                        unchangedProblem(tr("\"credentials\" is not a set of workspaces")));
                }
                const YAML::Node entry = lookup(credentials, name);
                if (entry.IsDefined() && !entry.IsNull() && !entry.IsMap()) {
                    return failure(unchangedProblem(
                        tr("the workspace \"%1\" is not a set of keys").arg(name)));
                }
            }
        }
        doc["credentials"][name]["robots"] = robots;
        return {};
    });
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

StartupRead readWorkspaces()
{
    StartupRead result;
    YAML::Node doc;
    QString error;
    if (!tryLoad(&doc, &error)) {
        result.problems << error + QLatin1Char(' ') + tr("No stored workspace was loaded.");
        return result;
    }
    result = readWorkspaces(doc);
    for (const QString &problem : std::as_const(result.problems))
        qCWarning(lcStore, "%s", qUtf8Printable(problem));
    return result;
}

} // namespace CredentialStore
