// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QLoggingCategory>

// Trace lines of the runs watched on the machines: alarms, values and data logs. Its trace lines print only when
// asked for, with QT_LOGGING_RULES ("cyclora.run.debug=true") or the --verbose option.
Q_DECLARE_LOGGING_CATEGORY(lcRun)
