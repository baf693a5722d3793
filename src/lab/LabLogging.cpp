// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "lab/LabLogging.h"

Q_LOGGING_CATEGORY(lcLab, "cyclora.lab", QtInfoMsg)
