// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "run/RunLogging.h"

Q_LOGGING_CATEGORY(lcRun, "cyclora.run", QtInfoMsg)
