#pragma once

#include <QLoggingCategory>

// One category per subsystem, so that users can silence or enable trace lines
// with QT_LOGGING_RULES (for example "cyclora.device.debug=false").
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcDevice)
Q_DECLARE_LOGGING_CATEGORY(lcLibrary)
Q_DECLARE_LOGGING_CATEGORY(lcEditors)
Q_DECLARE_LOGGING_CATEGORY(lcMonitor)
