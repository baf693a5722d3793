#pragma once

#include <QLoggingCategory>

// Trace lines of the runs watched on the machines. Users silence or enable its trace lines with
// QT_LOGGING_RULES (for example "cyclora.monitor.debug=false").
Q_DECLARE_LOGGING_CATEGORY(lcMonitor)
