// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QMargins>
#include <QRect>
#include <QString>
#include <QVector>

class QHeaderView;
class QWidget;

// Where a window was when it was last closed, kept in the program's settings
// under a name of the window's own, and put back at the next start. A saved
// place never puts a window out of reach: a monitor unplugged since, or a
// smaller screen, gets the window moved, and shrunk if need be, into the
// screen area it overlaps most (the middle of the primary screen when none).
namespace WindowPlacement {

// Room left around the window's own area for the frame and title bar that the
// desktop adds, before the window is shown and its frame is known.
inline constexpr QMargins kFrameAllowance{4, 32, 4, 4};

// The window's area (its frame excluded) moved and shrunk so that it lies,
// with the frame, inside one of the available areas (the first is the primary
// screen's). Empty areas are skipped; with none, the saved area is kept.
QRect fitted(const QRect &saved, const QMargins &frame, const QVector<QRect> &availableAreas);
// The available area of every screen, the primary's first.
QVector<QRect> availableAreas();

// Keeps the window's normal (not maximised) area and whether it is maximised.
void save(const QWidget *window, const QString &name);
// Puts the window back where it was saved, fitted to today's screens. False
// when nothing was saved under this name.
bool restore(QWidget *window, const QString &name);
// Only the size, for a window the desktop places itself.
bool restoreSize(QWidget *window, const QString &name);

// The widths of a list's columns, as the user left them. Widths saved for
// another number of columns are not applied: they belong to another layout.
void saveColumnWidths(const QHeaderView *header, const QString &name);
bool restoreColumnWidths(QHeaderView *header, const QString &name);

} // namespace WindowPlacement
