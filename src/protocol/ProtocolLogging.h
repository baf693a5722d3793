// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QLoggingCategory>

// Trace lines of the protocol record. Users enable them with QT_LOGGING_RULES
// (for example "cyclora.protocol.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcProtocol)
