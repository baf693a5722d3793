// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QLoggingCategory>

// The lab service: what it takes from the broker, keeps, asks for again and serves.
Q_DECLARE_LOGGING_CATEGORY(lcLabService)
