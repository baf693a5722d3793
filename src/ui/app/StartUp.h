// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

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

} // namespace StartUp
