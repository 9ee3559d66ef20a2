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
// time of the call. No function logs a password or a vault secret, and none
// throws: reading reports in StartupRead, changing in StoreResult.
//
// Behind this header: credentialdocument.* (the whole document: the guarded
// load, the save, the start-up reading), credentialfile.* (the guarded read
// and the atomic 0600 write of the bytes), yamltext.* (the YAML text a save
// writes and its checks), legacyjson.* (the older release's file) and
// storetext.* (messages and the log category).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace CredentialStore {

// The most bytes read from either credentials file. The real files hold a few
// kilobytes; a larger one is refused with a reason, and no change may make
// credentials.yaml larger than this.
inline constexpr qint64 MaxFileSize = 1024 * 1024;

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
//   document, and a legacy file that exists but cannot be read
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

// The changing operations below read the file as the start-up reading does,
// and read it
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

} // namespace CredentialStore
