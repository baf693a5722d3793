#pragma once

#include <QLoggingCategory>

// Trace lines of the run history window. Users silence or enable its trace lines with
// QT_LOGGING_RULES (for example "cyclora.history.debug=false").
Q_DECLARE_LOGGING_CATEGORY(lcHistory)
