// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QByteArray>

// The alarm played when a run needs the user: a two-tone beep repeated for about three seconds, as a complete
// 16-bit mono PCM WAVE file at 44.1 kHz.
QByteArray encodeAlarmSound();
