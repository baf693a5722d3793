// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/AppLogging.h"

Q_LOGGING_CATEGORY(lcApp, "cyclora.app", QtInfoMsg)
