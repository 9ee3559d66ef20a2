// YAML text of the credentials document: parsing, the text a save writes and
// the look-ups that leave a document as it was. Private to the store.
#pragma once

#include "yamlconvert.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <string>

#include <yaml-cpp/yaml.h>

namespace CredentialStore {

// Looks a key up without yaml-cpp's non-const indexing, which would leave an
// undefined placeholder behind (or turn a null or a sequence into a mapping).
inline YAML::Node lookup(const YAML::Node &node, const char *key)
{
    return node[key];
}

inline YAML::Node lookup(const YAML::Node &node, const QString &key)
{
    return node[key];
}

// Whether `doc` is a mapping with a "credentials" key.
bool hasCredentials(const YAML::Node &doc);

// Parses YAML text as yaml-cpp's loader does; throws the same errors.
YAML::Node parseDocument(const QByteArray &yaml);

// Whether a parsed root can serve as the credentials document (a mapping).
// Otherwise load() migrates the legacy file when the root is null (no
// document) and reports the file as broken when it is not.
bool isUsableDocument(const YAML::Node &root);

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

// Writes a string scalar the way documentText() does: double-quoted when a
// resolving reader would take its plain form for another type.
void emitString(YAML::Emitter &out, const std::string &text);

// A copy of the mapping `map` (an empty one when `map` is missing or null) in
// which the first key `key` holds `value`, appended when missing. The copy
// shares every other node with `map`, and `map` itself is left as it was, so
// an alias of it (or of the old value) elsewhere in the document keeps its
// content: yaml-cpp's assignment would change the shared node instead.
YAML::Node withValue(const YAML::Node &map, const QString &key, const YAML::Node &value);

// An error met while reading or writing the document as a reason for the
// user: "error at line 3, column 5: ...".
QString reasonOf(const std::exception &e);

} // namespace CredentialStore
