// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "device/DeviceLogging.h"

Q_LOGGING_CATEGORY(lcDevice, "cyclora.device", QtInfoMsg)
