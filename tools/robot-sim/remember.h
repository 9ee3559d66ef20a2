#pragma once

#include <QString>

// What the robot program records in ~/.config/lumenforge/credentials.yaml when
// started with --remember. Each returns an empty string on success, otherwise
// the reason nothing was written. Keys the functions do not set are kept, in
// their order.

QString credentialsPath();
// Adds or updates the host's entry: identity, Base64 password, connected_at;
// robots and vaults kept, or created empty.
QString rememberSignIn(const QString &host, const QString &identity, const QString &password);
// Appends the robot id to the host's robots when it is not there yet.
QString rememberRobot(const QString &host, const QString &robotId);
