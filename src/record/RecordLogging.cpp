// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "record/RecordLogging.h"

Q_LOGGING_CATEGORY(lcRecord, "cyclora.record", QtInfoMsg)
