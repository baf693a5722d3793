/*
 * Defines the per-subsystem logging categories, each named under "cyclora.".
 */
#include "app/Logging.h"

Q_LOGGING_CATEGORY(lcApp, "cyclora.app")
Q_LOGGING_CATEGORY(lcDevice, "cyclora.device")
Q_LOGGING_CATEGORY(lcLibrary, "cyclora.library")
Q_LOGGING_CATEGORY(lcEditors, "cyclora.editors")
Q_LOGGING_CATEGORY(lcMonitor, "cyclora.monitor")
