// Feeds arbitrary bytes to the credential store as the text of
// credentials.yaml and as the legacy credentials.json, the way load() would
// meet them, and runs the start-up reading on the result. Nothing may crash;
// the only exceptions allowed are yaml-cpp's parse errors, which load()
// documents and its callers catch. What save() would write for a document must
// read back to the same workspaces, or a change would corrupt the file.
#include "credentialdocument.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace CredentialStore;

namespace {

[[noreturn]] void fail(const char *what, const QByteArray &detail = {})
{
    std::fprintf(stderr, "fuzz_credentials: %s\n%s\n", what, detail.constData());
    std::abort();
}

QStringList summary(const StartupRead &read)
{
    QStringList lines;
    for (const StoredWorkspace &w : read.workspaces)
        lines << QStringList{w.name, w.identity, w.password, w.robots.join(QLatin1Char('\x1f'))}
                     .join(QLatin1Char('\x1e'));
    lines << QString::number(read.problems.size());
    return lines;
}

void checkYaml(const QByteArray &bytes)
{
    YAML::Node doc;
    try {
        doc = parseDocument(bytes);
    } catch (const YAML::ParserException &) {
        return; // load() reports these; tryLoad() and the reader catch them
    }
    if (!isUsableDocument(doc))
        return; // load() migrates the legacy file instead

    const StartupRead read = readWorkspaces(doc);
    QByteArray text;
    if (!documentText(doc, &text))
        return; // save() refuses and reports it; nothing is written
    YAML::Node again;
    try {
        again = parseDocument(text);
    } catch (const YAML::Exception &e) {
        fail(e.what(), "saved text does not parse:\n" + text);
    }
    if (summary(readWorkspaces(again)) != summary(read))
        fail("saved text reads differently:", text);
}

void checkLegacy(const QByteArray &bytes)
{
    const QString stamp = QStringLiteral("2024-05-01T10:11:12.345Z");
    const YAML::Node doc = migrateLegacyJson(bytes, stamp);
    const QJsonObject legacy = QJsonDocument::fromJson(QString::fromUtf8(bytes).toUtf8()).object();

    // The migrated entry carries the legacy values unchanged.
    const StartupRead read = readWorkspaces(doc);
    if (read.workspaces.size() != 1 || !read.problems.isEmpty())
        fail("migration did not give one usable entry", bytes);
    const StoredWorkspace &w = read.workspaces.first();
    // Text goes to the document as UTF-8, so a lone surrogate comes back as
    // a replacement character.
    const auto value = [&legacy](const char *key) {
        return QString::fromUtf8(legacy.value(QLatin1String(key)).toString().toUtf8());
    };
    if (w.name != value("workspace") || w.identity != value("identity") ||
        w.robots != QList<QString>{value("robot")})
        fail("migrated values differ", bytes);
    const auto encoded = doc["credentials"][w.name]["password"].as<QString>();
    if (encoded != value("password"))
        fail("migrated password differs", bytes);
    const auto vaults = doc["credentials"][w.name]["vaults"].as<QMap<QString, QString>>();
    if (vaults.size() != legacy.value(QLatin1String("vaults")).toObject().size())
        fail("migrated vaults differ", bytes);

    QByteArray text;
    if (!documentText(doc, &text))
        fail("migrated document cannot be written", bytes);
    try {
        if (summary(readWorkspaces(parseDocument(text))) != summary(read))
            fail("saved migration reads differently:", text);
    } catch (const YAML::Exception &e) {
        fail(e.what(), "saved migration does not parse:\n" + text);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Skipped entries are logged; keep the fuzzer's output readable.
    QLoggingCategory::setFilterRules(QStringLiteral("lumenforge.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    checkYaml(bytes);
    checkLegacy(bytes);
    return 0;
}
