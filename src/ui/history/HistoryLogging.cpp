// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/history/HistoryLogging.h"

Q_LOGGING_CATEGORY(lcHistory, "cyclora.history", QtInfoMsg)
