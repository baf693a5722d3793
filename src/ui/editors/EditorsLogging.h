// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QLoggingCategory>

// Trace lines of the protocol forms. Users silence or enable its trace lines with
// QT_LOGGING_RULES (for example "cyclora.editors.debug=false").
Q_DECLARE_LOGGING_CATEGORY(lcEditors)
