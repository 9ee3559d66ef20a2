/*
 * Updates the credentials YAML file the way the robot program does when it is asked to remember a
 * sign-in. Each public function first takes an exclusive lock on a lock file in the temporary
 * folder. It then loads the whole document, finds or creates the host's entry under "credentials",
 * sets a few keys and writes the document back through a save file. The changes happen on yaml-cpp
 * nodes in place, so keys that are not touched stay in their order. Errors come back as text, and
 * nothing is written when the load or the shape of the entry fails.
 */
#include "remember.h"

#include "configpaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <yaml-cpp/yaml.h>

#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::string utf8(const QString &text)
{
    // toStdString yields UTF-8, which is what the yaml-cpp keys and scalars here are built from.
    return text.toStdString();
}

// Loads the document; a missing or empty file gives an empty mapping.
QString load(YAML::Node *root)
{
    const QString path = credentialsPath();
    if (!QFileInfo::exists(path)) {
        *root = YAML::Node(YAML::NodeType::Map);
        return QString();
    }
    try {
        *root = YAML::LoadFile(path.toStdString());
    } catch (const YAML::Exception &e) {
        return QStringLiteral("cannot read %1: %2").arg(path, QString::fromStdString(e.what()));
    }
    // A file holding only whitespace or comments parses to a null node and is then treated like a
    // missing file.
    if (root->IsNull())
        *root = YAML::Node(YAML::NodeType::Map);
    if (!root->IsMap())
        return QStringLiteral("%1: the document is not a mapping").arg(path);
    return QString();
}

QString save(const YAML::Node &root)
{
    const QString path = credentialsPath();
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        return QStringLiteral("cannot create %1").arg(dir);
    // The folder, and below it the file, are limited to the owner because the file holds
    // passwords.
    QFile::setPermissions(dir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    YAML::Emitter out;
    out << root;
    // QSaveFile writes to a temporary file and renames it on commit, so a reader sees either the
    // old document or the whole new one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(out.c_str(), qint64(out.size()));
    file.write("\n", 1);
    if (!file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return QString();
}

// The host's entry, created when missing. Empty string when the shape allows it.
QString entryFor(YAML::Node &root, const QString &host, YAML::Node *entry)
{
    // A missing or null "credentials" key becomes an empty mapping. A value of any other type is
    // left as it is and reported just below.
    if (!root["credentials"] || root["credentials"].IsNull())
        root["credentials"] = YAML::Node(YAML::NodeType::Map);
    YAML::Node credentials = root["credentials"];
    if (!credentials.IsMap())
        return QStringLiteral("%1: credentials is not a mapping").arg(credentialsPath());
    if (!credentials[utf8(host)] || credentials[utf8(host)].IsNull())
        credentials[utf8(host)] = YAML::Node(YAML::NodeType::Map);
    *entry = credentials[utf8(host)];
    if (!entry->IsMap())
        return QStringLiteral("%1: the entry of %2 is not a mapping").arg(credentialsPath(), host);
    return QString();
}

// The document and the host's entry in it; an error text when either cannot be had.
QString loadEntry(const QString &host, YAML::Node *root, YAML::Node *entry)
{
    const QString error = load(root);
    return error.isEmpty() ? entryFor(*root, host, entry) : error;
}

// Several simulated children may update the file at once; they take turns,
// as well-behaved writers of one file do, so that none loses another's change.
class UpdateLock
{
public:
    UpdateLock()
    {
        const QByteArray path = QDir(QDir::tempPath())
                                    .filePath(QStringLiteral("lumenforge-sim-credentials.lock"))
                                    .toLocal8Bit();
        // The lock is held until the descriptor is closed in the destructor, so it covers the
        // caller's whole load, change and save. If the open fails, the update goes ahead without
        // waiting for a turn.
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::flock(fd, LOCK_EX);
    }
    ~UpdateLock()
    {
        if (fd >= 0)
            ::close(fd);
    }
    UpdateLock(const UpdateLock &) = delete;
    UpdateLock &operator=(const UpdateLock &) = delete;

private:
    int fd = -1;
};

QString timeStamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

} // namespace

QString credentialsPath()
{
    return ConfigPaths::credentialsYaml();
}

QString rememberSignIn(const QString &host, const QString &identity, const QString &password)
{
    const UpdateLock turn;
    YAML::Node root;
    YAML::Node entry;
    if (QString error = loadEntry(host, &root, &entry); !error.isEmpty())
        return error;
    entry["identity"] = utf8(identity);
    // The password is stored as Base64 of its UTF-8 bytes; for example "abc" becomes "YWJj".
    entry["password"] = password.toUtf8().toBase64().toStdString();
    entry["connected_at"] = utf8(timeStamp());
    // A robots or vaults value that is missing or of the wrong type is replaced by an empty
    // collection; one of the right type is kept as it is.
    if (!entry["robots"] || !entry["robots"].IsSequence())
        entry["robots"] = YAML::Node(YAML::NodeType::Sequence);
    if (!entry["vaults"] || !entry["vaults"].IsMap())
        entry["vaults"] = YAML::Node(YAML::NodeType::Map);
    return save(root);
}

QString rememberRobot(const QString &host, const QString &robotId)
{
    const UpdateLock turn;
    YAML::Node root;
    YAML::Node entry;
    if (QString error = loadEntry(host, &root, &entry); !error.isEmpty())
        return error;
    if (!entry["robots"] || !entry["robots"].IsSequence())
        entry["robots"] = YAML::Node(YAML::NodeType::Sequence);
    YAML::Node robots = entry["robots"];
    // An id that is already listed leaves the file unwritten and counts as success, so remembering
    // the same robot twice adds it once.
    for (const YAML::Node &item : robots) {
        if (item.IsScalar() && item.Scalar() == utf8(robotId))
            return QString();
    }
    if (robots.size() == 0)
        robots.SetStyle(YAML::EmitterStyle::Block); // an empty list is read back as [ ]
    robots.push_back(utf8(robotId));
    return save(root);
}
