#pragma once

#include <QLoggingCategory>

// Debug output of the child processes: protocol anomalies and their standard error.
Q_DECLARE_LOGGING_CATEGORY(lcProcess)
