#include "legacyjson.h"

#include "storetext.h"
#include "yamltext.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <date/date.h>

#include <locale>

namespace CredentialStore {

QString timestamp(std::chrono::system_clock::time_point when)
{
    const auto ms = date::floor<std::chrono::milliseconds>(when);
    return QString::fromStdString(date::format(std::locale::classic(), "%FT%TZ", ms));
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

} // namespace CredentialStore
