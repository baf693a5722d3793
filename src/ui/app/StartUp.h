// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// Pure pieces of start-up, kept apart from main() so they can be tested.
namespace StartUp {

// The one application-wide style sheet.
QString applicationStyleSheet();

// Where a window of the given size goes to sit in the middle of the available
// area (the screen less its task bars). Halvings truncate toward zero, and a
// window larger than the area is not clamped into it.
QPoint centredPosition(const QRect &availableArea, const QSize &windowSize);

// Where a window opens: at its size, but shrunk (never below its smallest) so that it and its
// frame (the window manager's title bar and borders) fit the available area, and centred there.
// A window that cannot fit keeps its title bar on the screen. The result is the window's own
// rectangle, inside the frame.
QRect startGeometry(const QRect &availableArea, const QSize &windowSize, const QSize &smallestSize,
                    const QMargins &frame);

} // namespace StartUp
