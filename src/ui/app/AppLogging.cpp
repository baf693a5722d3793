#include "ui/app/AppLogging.h"

Q_LOGGING_CATEGORY(lcApp, "cyclora.app")
