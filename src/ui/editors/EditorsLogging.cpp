// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/editors/EditorsLogging.h"

Q_LOGGING_CATEGORY(lcEditors, "cyclora.editors", QtInfoMsg)
