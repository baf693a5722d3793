#include "run/RunLogging.h"

Q_LOGGING_CATEGORY(lcMonitor, "cyclora.monitor")
