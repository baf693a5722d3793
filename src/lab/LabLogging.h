// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QLoggingCategory>

// The lab link: what goes to the lab's broker and how the connection fares.
Q_DECLARE_LOGGING_CATEGORY(lcLab)
