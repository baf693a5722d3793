// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/StartUp.h"

#include <QStringList>

namespace StartUp {

QString applicationStyleSheet()
{
    static const QStringList rules = {
        QStringLiteral("QWidget#PCRGuiUI {background-image: url(:/Resources/app-bg.png) }"),
        QStringLiteral("QMenu#menuFile {background-color: white;}"),
        QStringLiteral("QMenu#menuFile::item {color: black;  font-family: 'Arial'; font: bold; font-size: 12px}"),
        QStringLiteral(
            "QMenu#menuFile::item:selected {color: black; background-color: lightgray; border-style: none;;}"),
        QStringLiteral("QMenuBar#menuBar {background-image: url(:/Resources/top-menu-bg.png) }"),
        QStringLiteral("QMenuBar#menuBar::item{background-color: transparent; color: white;  font-family: 'Arial'; "
                       "font: bold; font-size: 12px}"),
        QStringLiteral("QMenuBar#menuBar::item:selected{background-color: transparent; color: #4e8bde;  "
                       "font-family: 'Arial'; font: bold; font-size: 12px}"),
        QStringLiteral("QSpinBox{border-radius: 5px; background-color: white; font-family: 'Arial';  font-size: 12px}"),
        QStringLiteral("QDoubleSpinBox{border-radius: 5px; background-color: white; font-family: 'Arial';  "
                       "font-size: 12px ;}"),
        QStringLiteral(
            "QLineEdit{border-radius: 5px; background-color: white; font-family: 'Arial'; font-size: 12px ;}"),
        QStringLiteral("QLabel{color: white;  font-family: 'Arial'; font: bold; font-size: 12px}"),
        // Qt's own file dialogs keep the desktop's light ground, on which white labels vanish.
        QStringLiteral("QFileDialog QLabel{color: palette(window-text);}"),
    };
    return rules.join(QString(24, QLatin1Char(' ')));
}

QPoint centredPosition(const QRect &availableArea, const QSize &windowSize)
{
    const QRect window(QPoint(0, 0), windowSize);
    // The centres use QRect's inclusive right and bottom edges, and each halving truncates. For
    // example, an area from 0 to 1919 and a window 800 wide give 959 - 399 = 560.
    const int x = (availableArea.left() + availableArea.right()) / 2 - (window.left() + window.right()) / 2;
    const int y = (availableArea.top() + availableArea.bottom()) / 2 - (window.top() + window.bottom()) / 2;
    return QPoint(x, y);
}

QRect startGeometry(const QRect &availableArea, const QSize &windowSize, const QSize &smallestSize,
                    const QMargins &frame)
{
    // The room is the area less the frame, so the inner size chosen below leaves space for the
    // title bar and borders.
    const QSize room = availableArea.marginsRemoved(frame).size();
    // The smallest size is applied after the room, so it wins. A window whose smallest size
    // exceeds the room comes out larger than the area.
    const QSize size = windowSize.boundedTo(room).expandedTo(smallestSize);
    const QSize outerSize = QRect(QPoint(0, 0), size).marginsAdded(frame).size();
    // The whole framed rectangle is centred, not just the inner window.
    QPoint outer = centredPosition(availableArea, outerSize);
    // The min keeps the right edge inside the area, and the max, taken last, keeps the left edge
    // there. Too wide a window therefore sticks to the left: an area 1280 wide and an outer width
    // of 1400 give -60, then -120, then 0.
    outer.setX(qMax(qMin(outer.x(), availableArea.right() + 1 - outerSize.width()), availableArea.left()));
    // The same clamp vertically: a window too tall keeps its top, and so its title bar, at the
    // area's top.
    outer.setY(qMax(qMin(outer.y(), availableArea.bottom() + 1 - outerSize.height()), availableArea.top()));
    // The frame's left and top margins are added back to turn the outer corner into the corner of
    // the window inside the frame.
    return QRect(outer + QPoint(frame.left(), frame.top()), size);
}

} // namespace StartUp
