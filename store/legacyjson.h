// The credentials file of an older release (credentials.json) as a
// credentials document. Private to the store.
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

#include <yaml-cpp/yaml.h>

namespace CredentialStore {

// The migration of a legacy JSON text, with `connectedAt` as the time stamp.
YAML::Node migrateLegacyJson(const QByteArray &json, const QString &connectedAt);

// `when` in UTC as "%FT%TZ", cut down to whole milliseconds:
// "2024-05-01T10:11:12.345Z".
QString timestamp(std::chrono::system_clock::time_point when);

} // namespace CredentialStore
