// The credential store: the only code that reads and writes the credentials
// files under ~/.config/lumenforge/.
//
// credentials.yaml holds one entry per workspace under the root key
// "credentials"; it is shared with lumenforge-robot, which writes entries of
// its own. The store keeps no state between calls: every change reloads the
// file, applies one change and writes the whole document back, keeping every
// key it does not know, in document order. The legacy credentials.json is only
// ever read (migrated in memory when no usable YAML document exists).
//
// All functions run on the GUI thread. Paths come from QDir::homePath() at the
// time of the call. No function logs a password or a vault secret.
#pragma once

#include "yamlconvert.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <string>

#include <yaml-cpp/yaml.h>

namespace CredentialStore {

// The most bytes read from either credentials file. The real files hold a few
// kilobytes; a larger one is refused with a reason, and no change may make
// credentials.yaml larger than this.
inline constexpr qint64 MaxFileSize = 1024 * 1024;

// A credentials file that exists but cannot be used: not a regular file,
// larger than MaxFileSize, unreadable, not UTF-8 text, or (credentials.yaml)
// holding a single value or a list instead of a set of keys. It derives from
// YAML::BadFile, which callers of load() already expect.
class FileError : public YAML::BadFile
{
public:
    FileError(const QString &path, const QString &reason);
    ~FileError() noexcept override;

    // The file, and why it cannot be used, as a phrase for the user.
    QString path() const { return m_path; }
    QString reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

// Outcome of an operation that writes the credentials file.
struct StoreResult
{
    bool ok = true;
    // Why it failed, as a sentence for the user that names the file; empty
    // when ok. A failed operation has written nothing: the file on disk is
    // exactly as it was before the call.
    QString error;

    explicit operator bool() const { return ok; }
};

// One usable workspace entry of the credentials file.
struct StoredWorkspace
{
    QString name;          // the entry's key: the workspace host
    QString identity;      // the user name
    QString password;      // decoded: Base64 undone, bytes read as UTF-8
    QList<QString> robots; // robot ids to reconnect, in file order
};

// What the main window's start-up gets from the credentials file.
//
// Contract of readWorkspaces():
// - workspaces: every usable entry, in document order. An entry without an
//   "identity" key or without a "password" key (a null or list entry
//   included) is skipped silently. An entry of the wrong shape is skipped with
//   a problem while the entries around it are kept: a single value where the
//   entry's keys should be, a name that is not text, "identity" or "password"
//   that is not a single value (null included), "robots" missing or not a
//   list, or a "robots" item that is not a single value.
// - problems: one sentence per problem, each naming the file and the reason,
//   ready for the user. A file that cannot be read or parsed, or whose
//   "credentials" value is a list, gives no workspaces and exactly one
//   problem; so does a file that exists and is not empty but holds no usable
//   document (see load()), and a legacy file that exists but cannot be read
//   while credentials.yaml holds no document. A missing file, an empty one
//   (or one holding only comments or a null), or a "credentials" value that
//   is missing, null or a single value gives no workspaces and no problem.
// - Nothing is ever written and nothing is thrown.
// The caller shows message() in one error dialog when problems is not empty,
// and one blank workspace when workspaces is empty.
struct StartupRead
{
    QList<StoredWorkspace> workspaces;
    QStringList problems;

    // All problems as one text (one per line); empty when there are none.
    QString message() const;
};

// ~/.config/lumenforge/credentials.yaml and credentials.json.
QString yamlPath();
QString jsonPath();

// The current document: credentials.yaml when it exists and its root is a
// mapping; the migration of credentials.json when credentials.yaml is missing,
// empty, or holds only comments or a null. Never writes. A read during which
// the file changed (another program rewriting it) is repeated after a short
// wait. Throws FileError (a YAML::BadFile) when either file it needs exists
// but cannot be used (see FileError; a credentials.yaml whose root is a single
// value or a list is broken, not missing; one that keeps changing for about
// 200 ms as well), YAML::ParserException (DeepRecursion included) when
// credentials.yaml cannot be parsed; std::bad_alloc likewise.
YAML::Node load();

// load() without exceptions. On success assigns the document to *doc (pass a
// default-constructed node) and returns true. On failure leaves *doc alone,
// stores a sentence naming the file and the reason in *error (when given) and
// returns false.
bool tryLoad(YAML::Node *doc, QString *error = nullptr);

// Writes the whole document to credentials.yaml. A document without a
// "credentials" key writes nothing and succeeds. The write is atomic (a
// temporary file renamed over the old one); ~/.config/lumenforge/ and any
// missing folder above it are created with mode 0700; the file ends with mode
// 0600. When credentials.yaml is a link to a file, that file is replaced and
// the link kept. Fails, writing nothing, when credentials.yaml is a dangling
// link (the file it names would be created wherever it points), when it is
// read-only (no write permission for its owner), and when the folder or the
// file cannot be written (a full disk included). A failure is logged
// (category "lumenforge.store") and returned; the old file is then left
// untouched.
StoreResult save(const YAML::Node &doc);

// The document converted from credentials.json, or an empty document (a null
// node without "credentials") when that file is missing or cannot be used
// (see FileError). Writes nothing.
YAML::Node migrateLegacy();

// The changing operations below read the file as load() does, and read it
// again, a few times within about 200 ms, when it is empty, changes while it
// is read, or cannot be used: the other writer rewrites it in place. A file
// still unusable then fails the operation; a file still empty counts as
// missing. Every failure returns a sentence naming the file and the reason,
// for the user, and leaves the file exactly as it was.

// Drops the entry named `name` (exact match; the first one if repeated) from
// "credentials" and writes the document back. Fails, writing nothing, when the
// file cannot be read or parsed or its "credentials" value is a list. With no
// such entry nothing is written and the operation succeeds.
StoreResult removeWorkspace(const QString &name);

// Sets the "robots" of the entry `name` to `robots` (a block sequence) and
// writes the document back. The new list replaces the node that held the old
// one, so a list the entry shared with another through an alias stays with
// the other. Never creates an entry: fails, writing nothing, when there is no
// entry `name` (or it is null), when the file cannot be read or parsed, when
// "credentials" is a single value or a list, or when the entry is a single
// value or a list.
StoreResult storeRobots(const QString &name, const QList<QString> &robots);

// The start-up reading of the credentials file; see StartupRead above.
StartupRead readWorkspaces();

// The same for a document already in memory (file problems name yamlPath()).
StartupRead readWorkspaces(const YAML::Node &doc);

// Building blocks of the functions above; they touch no file.

// Parses YAML text as yaml-cpp's loader does; throws the same errors.
YAML::Node parseDocument(const QByteArray &yaml);

// Whether a parsed root can serve as the credentials document (a mapping).
// Otherwise load() migrates the legacy file when the root is null (no
// document) and reports the file as broken when it is not.
bool isUsableDocument(const YAML::Node &root);

// The migration of a legacy JSON text, with `connectedAt` as the time stamp.
YAML::Node migrateLegacyJson(const QByteArray &json, const QString &connectedAt);

// The text save() writes for `doc`: the emitter's default settings, except
// that a scalar held as a string (not read plain from a file, no explicit tag)
// whose plain form a type-resolving reader would not take for a string is
// double-quoted. Returns false, with the reason in *error when given, if the
// emitter fails, if the text does not parse again or would not read back as
// the same document, if it is longer than MaxFileSize, or if the document is
// too large or too deeply nested (aliases that repeat or loop) to be checked
// (save() then writes nothing).
bool documentText(const YAML::Node &doc, QByteArray *text, QString *error = nullptr);

// Whether a plain scalar holding `text` would be read as something other than
// a string (null, boolean, integer, float, time stamp, merge key or value key)
// by a YAML 1.1 or YAML 1.2 core schema resolver.
bool resolvesToNonString(const std::string &text);

// `when` in UTC as "%FT%TZ", cut down to whole milliseconds:
// "2024-05-01T10:11:12.345Z".
QString timestamp(std::chrono::system_clock::time_point when);

} // namespace CredentialStore
