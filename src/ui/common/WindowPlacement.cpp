// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/common/WindowPlacement.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>

namespace WindowPlacement {

namespace {

// Every value is kept under "<name>/<leaf>"; for a window named "History" that is
// "History/geometry", "History/maximized" and "History/columnWidths".
const char kGeometryKey[] = "geometry";
const char kMaximizedKey[] = "maximized";
const char kColumnWidthsKey[] = "columnWidths";

// The area the two rectangles share, in square pixels, and 0 when they do not meet. Width times
// height is multiplied as qint64, so large areas cannot overflow int.
qint64 overlap(const QRect &a, const QRect &b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

QString key(const QString &name, const char *leaf)
{
    return name + QLatin1Char('/') + QLatin1String(leaf);
}

} // namespace

// Example with frame {4, 32, 4, 4} and one area (0, 0, 1920×1040): a saved 800×600 at (100, 100)
// overlaps it. Room is 1912×1004 from (4, 32). Left is clamped to 4..1116 and top to 32..436, so
// the window stays at (100, 100). If the saved window lies on no area at all, it is centred
// instead.
QRect fitted(const QRect &saved, const QMargins &frame, const QVector<QRect> &availableAreas)
{
    const QRect outer = saved.marginsAdded(frame);
    QRect area;
    qint64 best = 0;
    for (const QRect &candidate : availableAreas) {
        if (candidate.isEmpty())
            continue;
        // The first non-empty area is the fallback; availableAreas lists the primary screen first.
        if (area.isNull())
            area = candidate; // the primary screen, unless another holds more of the window
        const qint64 shared = overlap(outer, candidate);
        // A strict comparison, so on a tie the earlier area, and so the primary screen, keeps the
        // window.
        if (shared > best) {
            best = shared;
            area = candidate;
        }
    }
    // There are no areas, or only empty ones, so there is nothing to fit to.
    if (area.isNull())
        return saved;

    const QRect room = area.marginsRemoved(frame);
    QRect placed(saved.topLeft(), saved.size().boundedTo(room.size()));
    if (best == 0) // on a monitor that is gone: the middle of the primary screen
        placed.moveCenter(room.center());
    // QRect's right() is left + width - 1, hence the + 1. The size was bounded to the room above,
    // so the upper bound is never below room.left().
    placed.moveLeft(std::clamp(placed.left(), room.left(), room.right() - placed.width() + 1));
    placed.moveTop(std::clamp(placed.top(), room.top(), room.bottom() - placed.height() + 1));
    return placed;
}

// If there is no primary screen, every screen is listed in the order Qt gives.
QVector<QRect> availableAreas()
{
    QVector<QRect> areas;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        areas << primary->availableGeometry();
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            areas << screen->availableGeometry();
    }
    return areas;
}

// normalGeometry is the window's un-maximised area, so a maximised window still saves the size it
// returns to.
void save(const QWidget *window, const QString &name)
{
    QSettings settings;
    settings.setValue(key(name, kGeometryKey), window->normalGeometry());
    settings.setValue(key(name, kMaximizedKey), window->isMaximized());
}

bool restore(QWidget *window, const QString &name)
{
    const QSettings settings;
    const QRect saved = settings.value(key(name, kGeometryKey)).toRect();
    // A missing key reads as a null QRect, which is not valid.
    if (!saved.isValid())
        return false;
    // The geometry is set before the maximised state, so un-maximising brings the window back to
    // the fitted area.
    window->setGeometry(fitted(saved, kFrameAllowance, availableAreas()));
    if (settings.value(key(name, kMaximizedKey)).toBool())
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    return true;
}

bool restoreSize(QWidget *window, const QString &name)
{
    const QRect saved = QSettings().value(key(name, kGeometryKey)).toRect();
    if (!saved.isValid())
        return false;
    const QVector<QRect> areas = availableAreas();
    // Only the primary screen bounds the size, and the window is not moved.
    const QRect room = areas.isEmpty() ? saved : areas.first().marginsRemoved(kFrameAllowance);
    window->resize(saved.size().boundedTo(room.size()));
    return true;
}

void saveColumnWidths(const QHeaderView *header, const QString &name)
{
    QVariantList widths;
    // One width per section, indexed by logical column.
    for (int column = 0; column < header->count(); ++column)
        widths << header->sectionSize(column);
    QSettings().setValue(key(name, kColumnWidthsKey), widths);
}

bool restoreColumnWidths(QHeaderView *header, const QString &name)
{
    const QVariantList widths = QSettings().value(key(name, kColumnWidthsKey)).toList();
    // Nothing is applied when nothing was saved or the column count differs.
    if (widths.isEmpty() || widths.size() != header->count())
        return false;
    for (int column = 0; column < widths.size(); ++column) {
        const int width = widths.at(column).toInt();
        // A width of 0 or less, or a value that does not read as a number (toInt gives 0), leaves
        // that column as it is.
        if (width > 0)
            header->resizeSection(column, width);
    }
    return true;
}

} // namespace WindowPlacement
