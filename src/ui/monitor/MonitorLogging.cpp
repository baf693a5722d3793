// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/monitor/MonitorLogging.h"

Q_LOGGING_CATEGORY(lcMonitor, "cyclora.monitor", QtInfoMsg)
