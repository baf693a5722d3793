// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "labservice/LabServiceLogging.h"

Q_LOGGING_CATEGORY(lcLabService, "cyclora.labservice", QtInfoMsg)
