#pragma once

#include <QString>

// The line a log view shows for one log entry: time, upper-cased level and
// message, separated by one blank each.
QString statusLogLine(const QString &time, const QString &level, const QString &msg);
