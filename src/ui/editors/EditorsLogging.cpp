#include "ui/editors/EditorsLogging.h"

Q_LOGGING_CATEGORY(lcEditors, "cyclora.editors")
