#include "ui/history/HistoryLogging.h"

Q_LOGGING_CATEGORY(lcHistory, "cyclora.history")
