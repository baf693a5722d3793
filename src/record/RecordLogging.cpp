#include "record/RecordLogging.h"

Q_LOGGING_CATEGORY(lcRecord, "cyclora.record")
