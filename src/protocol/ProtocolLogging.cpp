// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "protocol/ProtocolLogging.h"

Q_LOGGING_CATEGORY(lcProtocol, "cyclora.protocol", QtInfoMsg)
