// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QLoggingCategory>

// Trace lines of the run history window. Its trace lines print only when asked for, with
// QT_LOGGING_RULES ("cyclora.history.debug=true") or the --verbose option.
Q_DECLARE_LOGGING_CATEGORY(lcHistory)
