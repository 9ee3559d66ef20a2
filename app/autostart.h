#pragma once

#include <QString>

// The freedesktop autostart entry that starts the program with the desktop
// session: present file means on.
namespace AutoStart {

// ~/.config/autostart for the given home directory.
QString directory(const QString &home);
// ~/.config/autostart/lumenforge.desktop for the given home directory.
QString filePath(const QString &home);

// Copies the compiled-in entry into place (creating missing folders 0700) and
// gives it mode 0600. An existing file keeps its content. Returns whether the
// file is there afterwards.
bool install(const QString &home);
// Removes the entry. Returns whether it is gone.
bool remove(const QString &home);
bool isInstalled(const QString &home);

} // namespace AutoStart
