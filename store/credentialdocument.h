// The credentials document as a whole: read with the guards of the other
// writer in mind, written back whole. The facade (credentialstore.h) is built
// on these; tests use them directly. Errors are yaml-cpp's exceptions and
// FileError here; the facade turns them into StoreResult and StartupRead.
#pragma once

#include "credentialfile.h"
#include "credentialstore.h"
#include "legacyjson.h"
#include "yamltext.h"

#include <QString>

#include <functional>

#include <yaml-cpp/yaml.h>

namespace CredentialStore {

// The current document: credentials.yaml when it exists and its root is a
// mapping; the migration of credentials.json when credentials.yaml is missing,
// empty, or holds only comments or a null. Never writes. A read during which
// the file changed (another program rewriting it) is repeated after a short
// wait. Throws FileError when either file it needs exists but cannot be used
// (see FileError; a credentials.yaml whose root is a single value or a list is
// broken, not missing; one that keeps changing for about 200 ms as well),
// YAML::ParserException (DeepRecursion included) when credentials.yaml cannot
// be parsed; std::bad_alloc likewise.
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

// One change to the file: reload the document (reading again, a few times
// within about 200 ms, a file that is empty, changes while it is read, or
// cannot be used), apply `change`, write the whole document back (unless
// `change` clears its `write` flag). A document that cannot be read, a change
// that refuses its shape and any library error leave the file exactly as it
// was.
StoreResult changeDocument(const std::function<StoreResult(YAML::Node &, bool &write)> &change);

// The start-up reading of a document already in memory (file problems name
// yamlPath()); see StartupRead.
StartupRead readWorkspaces(const YAML::Node &doc);

} // namespace CredentialStore
