// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QLoggingCategory>

// Trace lines of the USB link to the machines. Users silence or enable its trace lines with
// QT_LOGGING_RULES (for example "cyclora.device.debug=false").
Q_DECLARE_LOGGING_CATEGORY(lcDevice)
