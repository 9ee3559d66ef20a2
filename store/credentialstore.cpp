#include "credentialstore.h"

#include "configpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QThread>

#include <date/date.h>
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <locale>
#include <new>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// "1 MiB"
QString maxFileSizeText()
{
    return QLocale::c().formattedDataSize(MaxFileSize, 0, QLocale::DataSizeIecFormat);
}

// A yaml-cpp error as a reason for the user: "error at line 3, column 5: ...".
QString reasonOf(const std::exception &e)
{
    if (const auto *fileError = dynamic_cast<const FileError *>(&e))
        return fileError->reason();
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

QString readProblem(const QString &reason, const QString &path = yamlPath())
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

enum class Comparison
{
    Same,
    Different,
    TooLarge,
    TooDeep
};

// Whether two node trees hold the same document: kinds, scalar bytes,
// explicit tags and order. Aliased nodes are compared wherever they appear,
// so `budget` bounds the work for documents whose aliases multiply and
// `depth` the nesting of those whose aliases loop; running out of either
// ends the comparison without an answer.
Comparison compareDocuments(const YAML::Node &a, const YAML::Node &b, long &budget, int depth = 0)
{
    if (--budget < 0)
        return Comparison::TooLarge;
    if (depth > MaxCompareDepth)
        return Comparison::TooDeep;
    if (a.Type() != b.Type() || !sameTag(a.Tag(), b.Tag()))
        return Comparison::Different;
    switch (a.Type()) {
    case YAML::NodeType::Scalar:
        return a.Scalar() == b.Scalar() ? Comparison::Same : Comparison::Different;
    case YAML::NodeType::Sequence:
    case YAML::NodeType::Map: {
        if (a.size() != b.size())
            return Comparison::Different;
        auto j = b.begin();
        for (auto i = a.begin(); i != a.end(); ++i, ++j) {
            Comparison result = Comparison::Same;
            if (a.IsMap()) {
                result = compareDocuments(i->first, j->first, budget, depth + 1);
                if (result == Comparison::Same)
                    result = compareDocuments(i->second, j->second, budget, depth + 1);
            } else {
                result = compareDocuments(*i, *j, budget, depth + 1);
            }
            if (result != Comparison::Same)
                return result;
        }
        return Comparison::Same;
    }
    default:
        return Comparison::Same;
    }
}

// Whether a scalar node holds a string: one created by the program (no tag)
// or read quoted ("!"). A plain scalar read from the file ("?") keeps the
// type a resolving reader gives it, and an explicit tag is its own.
bool holdsString(const YAML::Node &scalar)
{
    const std::string &tag = scalar.Tag();
    return tag.empty() || tag == "!";
}

// Writes a string scalar the way documentText() does: double-quoted when a
// resolving reader would take its plain form for another type.
void emitString(YAML::Emitter &out, const std::string &text)
{
    if (resolvesToNonString(text))
        out << YAML::DoubleQuoted;
    out << text;
}

// Replays the parse events of the emitter's own text of a document into a
// second emitter, walking the document alongside so that each scalar event
// meets its node: a string scalar written plain whose plain form would not
// read as a string is double-quoted; everything else is replayed as it came,
// so the text is otherwise the same. An alias event stands for a node already
// written (yaml-cpp offers no other way to tell which nodes are shared).
class QuotingReplay : public YAML::EventHandler
{
public:
    QuotingReplay(YAML::Emitter &out, const YAML::Node &root) : m_out(out), m_root(root) {}

    void OnDocumentStart(const YAML::Mark &) override {}
    void OnDocumentEnd() override {}

    void OnNull(const YAML::Mark &, YAML::anchor_t anchor) override
    {
        nextNode();
        beginNode();
        writeProperties(std::string(), anchor);
        m_out << YAML::Null;
    }

    void OnAlias(const YAML::Mark &, YAML::anchor_t anchor) override
    {
        nextNode();
        beginNode();
        m_out << YAML::Alias(std::to_string(anchor));
    }

    void OnScalar(const YAML::Mark &, const std::string &tag, YAML::anchor_t anchor,
                  const std::string &value) override
    {
        const YAML::Node node = nextNode();
        if (!node.IsScalar())
            throw std::runtime_error("the written text does not follow the document");
        beginNode();
        if (tag == "?" && holdsString(node) && resolvesToNonString(value))
            m_out << YAML::DoubleQuoted;
        writeProperties(tag, anchor);
        m_out << value;
    }

    void OnSequenceStart(const YAML::Mark &, const std::string &tag, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override
    {
        startGroup(YAML::NodeType::Sequence, tag, anchor);
        m_out << YAML::BeginSeq;
    }

    void OnSequenceEnd() override
    {
        endGroup();
        m_out << YAML::EndSeq;
    }

    void OnMapStart(const YAML::Mark &, const std::string &tag, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override
    {
        startGroup(YAML::NodeType::Map, tag, anchor);
        m_out << YAML::BeginMap;
    }

    void OnMapEnd() override
    {
        endGroup();
        m_out << YAML::EndMap;
    }

private:
    struct Group
    {
        YAML::Node node;
        YAML::const_iterator next;
        bool atValue = false; // in a mapping: the key of `next` was taken
    };

    // The document node the next event stands for, in the emitter's order.
    YAML::Node nextNode()
    {
        if (m_groups.empty()) {
            if (m_rootTaken)
                throw std::runtime_error("the written text does not follow the document");
            m_rootTaken = true;
            return m_root;
        }
        Group &group = m_groups.back();
        if (group.next == group.node.end())
            throw std::runtime_error("the written text does not follow the document");
        if (group.node.IsSequence())
            return *group.next++;
        if (!group.atValue) {
            group.atValue = true;
            return group.next->first;
        }
        group.atValue = false;
        return (group.next++)->second;
    }

    // Key and value marks for the emitter, as its own node writer gives them.
    void beginNode()
    {
        if (m_groups.empty() || m_groups.back().node.IsSequence())
            return;
        m_out << (m_groups.back().atValue ? YAML::Key : YAML::Value);
    }

    void writeProperties(const std::string &tag, YAML::anchor_t anchor)
    {
        if (!tag.empty() && tag != "?" && tag != "!")
            m_out << YAML::VerbatimTag(tag);
        if (anchor != YAML::NullAnchor)
            m_out << YAML::Anchor(std::to_string(anchor));
    }

    void startGroup(YAML::NodeType::value type, const std::string &tag, YAML::anchor_t anchor)
    {
        const YAML::Node node = nextNode();
        if (node.Type() != type)
            throw std::runtime_error("the written text does not follow the document");
        beginNode();
        writeProperties(tag, anchor);
        // The node's own style: the text shows how the emitter wrote a node
        // of the default style, which is not always how it wrote it.
        if (node.Style() == YAML::EmitterStyle::Flow)
            m_out << YAML::Flow;
        else if (node.Style() == YAML::EmitterStyle::Block)
            m_out << YAML::Block;
        m_groups.push_back(Group{node, node.begin()});
    }

    void endGroup()
    {
        if (m_groups.empty() || m_groups.back().next != m_groups.back().node.end())
            throw std::runtime_error("the written text does not follow the document");
        m_groups.pop_back();
    }

    YAML::Emitter &m_out;
    const YAML::Node m_root;
    bool m_rootTaken = false;
    std::vector<Group> m_groups;
};

// Whether two looks at a file saw the same file in the same state.
bool sameState(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The whole content of the credentials file at `path`, at most MaxFileSize
// bytes, into *bytes. Returns false when there is no such file. Throws
// FileError when the path holds something else than a regular file, or a
// file that is too large or cannot be read: a pipe would block the caller,
// and a device or a huge file would be read until memory runs out.
//
// *steady (when given) tells whether the bytes are one state of the file:
// false when the file changed while it was read (its size, times or inode
// differ before and after, or the bytes read are not its size) or the path
// names another file afterwards, as when another program rewrites it.
bool readCredentialsFile(const QString &path, QByteArray *bytes, bool *steady = nullptr)
{
    // O_NONBLOCK: opening a pipe must not wait for a writer (it is refused
    // below); it changes nothing for a regular file.
    const int fd = ::open(path.toUtf8().constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        throw FileError(path,
                        tr("it cannot be opened for reading (%1)").arg(qt_error_string(errno)));
    }
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });

    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        throw FileError(path, tr("it cannot be examined (%1)").arg(qt_error_string(errno)));
    if (S_ISDIR(info.st_mode))
        throw FileError(path, tr("it is a folder, not a file"));
    if (!S_ISREG(info.st_mode))
        throw FileError(path, tr("it is not a regular file (a pipe, a device or a socket)"));
    const QString tooLarge =
        tr("it is larger than %1, far more than credentials take").arg(maxFileSizeText());
    if (info.st_size > MaxFileSize)
        throw FileError(path, tooLarge);

    // One byte more than allowed tells a file that grew since fstat().
    QByteArray content(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == content.size()) {
            if (content.size() > MaxFileSize)
                throw FileError(path, tooLarge);
            content.resize(qMin<qsizetype>(content.size() * 2 + 4096, MaxFileSize + 1));
        }
        const ssize_t got = ::read(fd, content.data() + filled, size_t(content.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw FileError(path, tr("it cannot be read (%1)").arg(qt_error_string(errno)));
        if (got == 0)
            break;
        filled += got;
    }
    content.truncate(filled);
    *bytes = content;
    if (steady) {
        struct stat after
        {
        };
        struct stat named
        {
        };
        *steady = filled == info.st_size && ::fstat(fd, &after) == 0 && sameState(info, after) &&
                  ::stat(path.toUtf8().constData(), &named) == 0 && sameState(info, named);
    }
    return true;
}

// yaml-cpp takes a text holding a NUL byte, or one that starts with a UTF-16
// byte order mark, for UTF-16 or UTF-32 and reads nonsense from it.
bool isUtf8Text(const QByteArray &bytes)
{
    return !bytes.contains('\0') && !bytes.startsWith("\xfe\xff") && !bytes.startsWith("\xff\xfe");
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

// A copy of the mapping `map` (an empty one when `map` is missing or null) in
// which the first key `key` holds `value`, appended when missing. The copy
// shares every other node with `map`, and `map` itself is left as it was, so
// an alias of it (or of the old value) elsewhere in the document keeps its
// content: yaml-cpp's assignment would change the shared node instead.
YAML::Node withValue(const YAML::Node &map, const QString &key, const YAML::Node &value)
{
    YAML::Node copy(YAML::NodeType::Map);
    bool replaced = false;
    if (map.IsDefined() && map.IsMap()) {
        copy.SetStyle(map.Style());
        copy.SetTag(map.Tag());
        for (auto it = map.begin(); it != map.end(); ++it) {
            QString name;
            if (!replaced && YAML::convert<QString>::decode(it->first, name) && name == key) {
                copy.force_insert(it->first, value);
                replaced = true;
            } else {
                copy.force_insert(it->first, it->second);
            }
        }
    }
    if (!replaced)
        copy.force_insert(key, value);
    return copy;
}

} // namespace

FileError::FileError(const QString &path, const QString &reason)
    : YAML::BadFile(path.toStdString()), m_path(path), m_reason(reason)
{
}

FileError::~FileError() noexcept = default;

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

bool resolvesToNonString(const std::string &text)
{
    // Every form starts with one of these characters, or is empty.
    static const std::string firstCharacters("~nNyYtTfFoO0123456789+-.<=");
    if (text.empty())
        return true;
    if (firstCharacters.find(text.front()) == std::string::npos)
        return false;
    // YAML 1.1 types (null, bool, int, float, timestamp, merge, value) as its
    // type repository writes them and as PyYAML reads them, and the YAML 1.2
    // core schema (null, bool, int, float).
    static const QRegularExpression typed(QStringLiteral(
        R"(\A(?:)"
        // null
        R"(~|null|Null|NULL)"
        // bool
        R"(|y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE)"
        R"(|on|On|ON|off|Off|OFF)"
        // int: 1.1 binary, octal, decimal, hexadecimal, base 60
        R"(|[-+]?0b[0-1_]+|[-+]?0[0-7_]+|[-+]?(?:0|[1-9][0-9_]*))"
        R"(|[-+]?0x[0-9a-fA-F_]+|[-+]?[1-9][0-9_]*(?::[0-5]?[0-9])+)"
        // int: 1.2 core
        R"(|[-+]?[0-9]+|0o[0-7]+|0x[0-9a-fA-F]+)"
        // float: 1.1 (the repository's and PyYAML's forms), base 60
        R"(|[-+]?(?:[0-9][0-9_]*)?\.[0-9._]*(?:[eE][-+][0-9]+)?)"
        R"(|[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+\.[0-9_]*)"
        R"(|[-+]?\.(?:inf|Inf|INF)|\.(?:nan|NaN|NAN))"
        // float: 1.2 core
        R"(|[-+]?(?:\.[0-9]+|[0-9]+(?:\.[0-9]*)?)(?:[eE][-+]?[0-9]+)?)"
        // timestamp
        R"(|[0-9]{4}-[0-9]{2}-[0-9]{2})"
        R"(|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}(?:[Tt]|[ \t]+)[0-9]{1,2}:[0-9]{2}:[0-9]{2})"
        R"((?:\.[0-9]*)?(?:[ \t]*(?:Z|[-+][0-9]{1,2}(?::[0-9]{2})?))?)"
        // merge key, value key
        R"(|<<|=)"
        R"()\z)"));
    return typed.match(QString::fromStdString(text)).hasMatch();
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
    // The values are strings: written quoted where needed, they are read
    // back as strings (tag "!") and stay quoted in every later save.
    out << YAML::BeginMap << YAML::Key << "credentials" << YAML::Value << YAML::BeginMap;
    out << YAML::Key;
    emitString(out, text("workspace"));
    out << YAML::Value << YAML::BeginMap;
    out << YAML::Key << "identity" << YAML::Value;
    emitString(out, text("identity"));
    out << YAML::Key << "password" << YAML::Value;
    emitString(out, text("password"));
    out << YAML::Key << "connected_at" << YAML::Value;
    emitString(out, connectedAt.toStdString());
    out << YAML::Key << "robots" << YAML::Value << YAML::BeginSeq;
    emitString(out, text("robot"));
    out << YAML::EndSeq;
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

bool documentText(const YAML::Node &doc, QByteArray *text, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    YAML::Emitter plain;
    plain << doc;
    if (!plain.good())
        return fail(QString::fromStdString(plain.GetLastError()));
    // The emitter can write text its own parser rejects (a key longer than
    // 1024 characters, for one), or text that reads back differently (it
    // replaces invalid UTF-8 in quoted scalars). Such a text must never
    // replace a readable file: nothing in it may change but the one edit.
    try {
        // Its text again, with the strings that need it quoted.
        std::istringstream plainText(std::string(plain.c_str(), plain.size()));
        YAML::Parser parser(plainText);
        YAML::Emitter out;
        QuotingReplay replay(out, doc);
        parser.HandleNextDocument(replay);
        if (!out.good())
            return fail(QString::fromStdString(out.GetLastError()));
        if (qint64(out.size()) > MaxFileSize) {
            return fail(tr("the changed document would be larger than %1, the most the file "
                           "may hold")
                            .arg(maxFileSizeText()));
        }
        QByteArray emitted(out.c_str(), static_cast<qsizetype>(out.size()));
        long budget = MaxCompareNodes;
        switch (compareDocuments(doc, YAML::Load(emitted.toStdString()), budget)) {
        case Comparison::Same:
            *text = emitted;
            return true;
        case Comparison::Different:
            return fail(tr("the changed document would not read back the same"));
        case Comparison::TooLarge:
            return fail(tr("the changed document is too large to verify: counting each alias "
                           "as a copy, it has more than %L1 values")
                            .arg(MaxCompareNodes));
        case Comparison::TooDeep:
            return fail(tr("the changed document is nested too deeply to verify (more than %1 "
                           "levels, counting each alias as a copy)")
                            .arg(MaxCompareDepth));
        }
        return false;
    } catch (const std::exception &e) {
        if (error)
            *error = tr("the changed document would not read back (%1)").arg(reasonOf(e));
        return false;
    }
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

        // The folder holds secrets: when it (or a folder above it, such as
        // ~/.config) is missing, it is created so that only its owner may
        // enter it, whatever the umask allows. An existing folder keeps its
        // mode.
        const QString folder = QFileInfo(path).absolutePath();
        if (const QString problem = ConfigPaths::makePrivateDirs(folder); !problem.isEmpty())
            return failure(writeProblem(problem));

        // A link is written through to the file it names (the file is
        // replaced there and the link kept), but a dangling one would create
        // that file wherever it points. A file without its owner's write
        // permission was made read-only on purpose.
        const QByteArray name = QFile::encodeName(path);
        struct stat info
        {
        };
        if (::lstat(name.constData(), &info) == 0) {
            const bool link = S_ISLNK(info.st_mode);
            if (::stat(name.constData(), &info) != 0) {
                if (link && (errno == ENOENT || errno == ENOTDIR)) {
                    return failure(writeProblem(tr("it is a link to %1, which does not exist")
                                                    .arg(QFile::symLinkTarget(path))));
                }
                return failure(writeProblem(qt_error_string(errno)));
            }
            if (S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR))
                return failure(writeProblem(tr("it is read-only")));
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
// whole document back (unless `change` clears its `write` flag). A document that cannot be read, a
// change that refuses its shape and any library error leave the file exactly as it was.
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

} // namespace

StoreResult removeWorkspace(const QString &name)
{
    return changeDocument([&name](YAML::Node &doc, bool &write) -> StoreResult {
        if (hasCredentials(doc)) {
            YAML::Node credentials = lookup(doc, "credentials");
            if (credentials.IsSequence()) {
                return failure(unchangedProblem(
                    tr("\"credentials\" is a list instead of a set of workspaces")));
            }
            if (credentials.IsMap() && lookup(credentials, name).IsDefined()) {
                credentials.remove(name);
                return {};
            }
        }
        // Nothing to remove: the file stays exactly as it is.
        write = false;
        return {};
    });
}

StoreResult storeRobots(const QString &name, const QList<QString> &robots)
{
    return changeDocument([&name, &robots](YAML::Node &doc, bool & /*write*/) -> StoreResult {
        // The robots belong to an entry the other writer made: a list alone
        // would make an entry without identity or password, which no start
        // can use (and where one just vanished, the file is being
        // rewritten). yaml-cpp would also turn a list into a mapping, or
        // throw on a single value.
        const YAML::Node credentials =
            hasCredentials(doc) ? lookup(doc, "credentials") : YAML::Node();
        if (credentials.IsDefined() && !credentials.IsNull() && !credentials.IsMap())
            return failure(unchangedProblem(tr("\"credentials\" is not a set of workspaces")));
        const YAML::Node entry = credentials.IsDefined() && credentials.IsMap()
                                     ? lookup(credentials, name)
                                     : YAML::Node();
        if (!entry.IsDefined() || entry.IsNull()) {
            return failure(unchangedProblem(
                tr("it holds no entry for the workspace \"%1\" to keep its robots in").arg(name)));
        }
        if (!entry.IsMap()) {
            return failure(
                unchangedProblem(tr("the workspace \"%1\" is not a set of keys").arg(name)));
        }
        // New nodes replace the old ones on the way down: assigning to the
        // old list would also change every alias of it.
        const YAML::Node newEntry = withValue(entry, QStringLiteral("robots"), YAML::Node(robots));
        doc.reset(
            withValue(doc, QStringLiteral("credentials"), withValue(credentials, name, newEntry)));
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
