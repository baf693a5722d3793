#pragma once

#include <QLoggingCategory>

// Trace lines of the USB link to the machines. Users silence or enable its trace lines with
// QT_LOGGING_RULES (for example "cyclora.device.debug=false").
Q_DECLARE_LOGGING_CATEGORY(lcDevice)
