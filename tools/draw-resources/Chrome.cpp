// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "Artwork.h"
#include "Painting.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// The main window's design size; backgrounds drawn at least this large never repeat inside it, whether the style
// sheet tiles or stretches them.
constexpr int windowWidth = 916;
constexpr int windowHeight = 720;
// Height of the top menu strip; its highlight and edge lines are drawn at 0.5 and 35.5 so each
// covers exactly one pixel row of the 36.
constexpr int topMenuHeight = 36;
// The tab bar background is drawn mainTabHeight tall, so the bar and each main tab share their
// bottom row.
constexpr int mainTabWidth = 130;
constexpr int mainTabHeight = 35;

// The gradient runs from the box's top edge to its bottom edge, so colour changes only with y, and
// only the box itself is filled.
void fillVertical(QPainter &painter, const QRectF &box, QRgb top, QRgb bottom)
{
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0.0, QColor(top));
    gradient.setColorAt(1.0, QColor(bottom));
    painter.fillRect(box, gradient);
}

// A flat cap ends the stroke exactly at the end points instead of half a width beyond them; with y
// at a half pixel, a 1-px line fills one whole row, e.g. y = 0.5 fills row 0.
void drawLine(QPainter &painter, qreal x1, qreal y1, qreal x2, qreal y2, const QColor &colour, qreal width = 1.0)
{
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

// A shadow along the top edge of a sunken pane.
void shadeTopEdge(QPainter &painter, const QRectF &box, qreal depth, int alpha)
{
    // The shade fades from black at the given alpha to fully transparent over depth pixels, and
    // only that top strip is filled, so the rest of the box keeps its colour.
    QLinearGradient shade(box.topLeft(), box.topLeft() + QPointF(0.0, depth));
    shade.setColorAt(0.0, withAlpha(Palette::black, alpha));
    shade.setColorAt(1.0, withAlpha(Palette::black, 0));
    painter.fillRect(QRectF(box.left(), box.top(), box.width(), depth), shade);
}

QImage appBackground(int scale)
{
    // Like every painter here, all coordinates below are design units such as windowWidth, never
    // multiplied by scale.
    QImage image = newCanvas(windowWidth, windowHeight, scale);
    QPainter painter(&image);
    smoothPainting(painter);
    fillVertical(painter, canvasRect(image), 0xff393939, Palette::windowDeep);
    // Faint light from above the middle of the window keeps the large flat area from looking dead.
    QRadialGradient light(QPointF(windowWidth / 2.0, 0.0), windowWidth * 0.7);
    light.setColorAt(0.0, withAlpha(Palette::white, 16));
    light.setColorAt(1.0, withAlpha(Palette::white, 0));
    // Filled after the vertical gradient so it brightens it; in the other order the gradient would
    // paint over the light.
    painter.fillRect(canvasRect(image), light);
    return image;
}

QImage topMenuBackground(int scale)
{
    QImage image = newCanvas(windowWidth, topMenuHeight, scale);
    QPainter painter(&image);
    fillVertical(painter, canvasRect(image), 0xff4b4b4a, 0xff353535);
    drawLine(painter, 0, 0.5, windowWidth, 0.5, withAlpha(Palette::white, 40));
    drawLine(painter, 0, topMenuHeight - 0.5, windowWidth, topMenuHeight - 0.5, QColor(Palette::edge));
    return image;
}

QImage tabBarBackground(int scale)
{
    QImage image = newCanvas(windowWidth, mainTabHeight, scale);
    QPainter painter(&image);
    fillVertical(painter, canvasRect(image), 0xff2a2a2a, 0xff232323);
    // A 5-px shadow at alpha 70 makes the bar look sunk below the top menu.
    shadeTopEdge(painter, canvasRect(image), 5.0, 70);
    // Row 34 becomes the edge colour, the same row an inactive tab paints in that colour, so
    // released tabs merge into the bar's lower line.
    drawLine(painter, 0, mainTabHeight - 0.5, windowWidth, mainTabHeight - 0.5, QColor(Palette::edge));
    return image;
}

// The page under the selected main tab starts at the colour the tab ends with, so the two read as one piece.
constexpr QRgb pageTop = 0xff414141;
constexpr QRgb page = 0xff3a3a3a;

QImage activeTabContent(int scale)
{
    QImage image = newCanvas(windowWidth, windowHeight, scale);
    QPainter painter(&image);
    painter.fillRect(canvasRect(image), QColor(page));
    // The page is filled flat first, then only its top 48 px blend from pageTop down into that
    // flat colour, so there is no seam at y = 48.
    fillVertical(painter, QRectF(0, 0, windowWidth, 48), pageTop, page);
    return image;
}

QImage mainTab(bool active, int scale)
{
    QImage image = newCanvas(mainTabWidth, mainTabHeight, scale);
    QPainter painter(&image);
    smoothPainting(painter);
    // Starting at 0.5 centres the 1-px outline on pixel rows; the bottom edge at 35.5 lies below
    // the 35-px canvas, so the painted face runs right down to the last row.
    const QRectF box(0.5, 0.5, mainTabWidth - 1.0, mainTabHeight);
    const QPainterPath outline = tabOutline(box, 5.0);
    QLinearGradient face(box.topLeft(), box.bottomLeft());
    if (active) {
        face.setColorAt(0.0, QColor(0xff565655));
        face.setColorAt(1.0, QColor(pageTop));
    } else {
        face.setColorAt(0.0, QColor(0xff343434));
        face.setColorAt(1.0, QColor(0xff2b2b2b));
    }
    painter.setPen(QPen(QColor(Palette::edge), 1.0));
    painter.setBrush(face);
    painter.drawPath(outline);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(Palette::white, active ? 55 : 18), 1.0));
    // Inset by 1 px on the top and sides but not the bottom, with the radius cut from 5 to 4 so
    // the inner line follows the outer curve; it is far brighter on the active tab (alpha 55
    // against 18).
    painter.drawPath(tabOutline(box.adjusted(1.0, 1.0, -1.0, 0.0), 4.0));

    // Antialiasing is off for the bars below, so their integer rectangles get hard edges instead
    // of blurred half pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (active) {
        // The selected page is marked by an accent bar along the tab's foot.
        painter.fillRect(QRect(1, mainTabHeight - 3, mainTabWidth - 2, 3), QColor(Palette::accentCyan));
    } else {
        // The released tab's last row matches the tab bar's edge line, so only the selected tab
        // breaks that line.
        painter.fillRect(QRect(0, mainTabHeight - 1, mainTabWidth, 1), QColor(Palette::edge));
    }
    return image;
}

QImage innerTab(int scale)
{
    const int width = 120;
    const int height = 28;
    QImage image = newCanvas(width, height, scale);
    QPainter painter(&image);
    smoothPainting(painter);
    const QRectF box(0.5, 0.5, width - 1.0, height);
    QLinearGradient face(box.topLeft(), box.bottomLeft());
    face.setColorAt(0.0, QColor(0xff4e4e4d));
    // The face ends at 0xff424242, the very colour innerTabsBackground fills with, so the tab
    // flows into the area beneath it.
    face.setColorAt(1.0, QColor(0xff424242));
    painter.setPen(QPen(QColor(0xff252525), 1.0));
    painter.setBrush(face);
    painter.drawPath(tabOutline(box, 4.0));
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Rows 1 and 2, inset 3 px from each side (x 3 to 116), keep the blue bar inside the 4-px
    // rounded corners.
    painter.fillRect(QRect(3, 1, width - 6, 2), QColor(Palette::accentBlue));
    return image;
}

QImage innerTabsBackground(int scale)
{
    QImage image = newCanvas(windowWidth, windowHeight, scale);
    QPainter painter(&image);
    painter.fillRect(canvasRect(image), QColor(0xff424242));
    // A softer, 6-px shadow at alpha 45 under the inner tabs.
    shadeTopEdge(painter, canvasRect(image), 6.0, 45);
    return image;
}

// The strip under the top menu: a dark crease, a lit lip, then the menu's shadow fading onto the page.
QImage separator(int scale)
{
    const int width = 8;
    // The height of 6 must equal the number of entries in rows, since the loop paints one row per
    // colour and advances y by one each time.
    QImage image = newCanvas(width, 6, scale);
    QPainter painter(&image);
    const QColor rows[] = {
        QColor(Palette::edge),         withAlpha(Palette::white, 30), withAlpha(Palette::black, 90),
        withAlpha(Palette::black, 55), withAlpha(Palette::black, 28), withAlpha(Palette::black, 10),
    };
    int y = 0;
    for (const QColor &colour : rows)
        painter.fillRect(QRect(0, y++, width, 1), colour);
    return image;
}

// The track and the fill share these sizes so the fill lies exactly over the well.
constexpr int progressWidth = 300;
constexpr int progressHeight = 20;
constexpr qreal progressRadius = 5.0;

QImage progressTrack(int scale)
{
    QImage image = newCanvas(progressWidth, progressHeight, scale);
    QPainter painter(&image);
    smoothPainting(painter);
    // The box is 18 high (0.5 to 18.5), leaving the last row free for the lip below it.
    const QRectF box(0.5, 0.5, progressWidth - 1.0, progressHeight - 2.0);
    painter.setPen(QPen(withAlpha(Palette::white, 28), 1.0));
    painter.setBrush(Qt::NoBrush);
    // Drawn first and shifted down 1 px, the faint outline is covered by the well except along its
    // bottom edge, which reads as a lit lower lip.
    painter.drawRoundedRect(box.translated(0.0, 1.0), progressRadius, progressRadius);
    QLinearGradient well(box.topLeft(), box.bottomLeft());
    well.setColorAt(0.0, QColor(0xff1a1a1a));
    well.setColorAt(1.0, QColor(0xff2c2c2c));
    painter.setPen(QPen(QColor(0xff131313), 1.0));
    painter.setBrush(well);
    painter.drawRoundedRect(box, progressRadius, progressRadius);
    return image;
}

QImage progressFill(int scale)
{
    QImage image = newCanvas(progressWidth, progressHeight, scale);
    QPainter painter(&image);
    smoothPainting(painter);
    const QRectF box(0.5, 0.5, progressWidth - 1.0, progressHeight - 2.0);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0.0, QColor(0xff3ecaf8));
    fill.setColorAt(0.5, QColor(Palette::accentCyan));
    fill.setColorAt(1.0, QColor(0xff3a78cc));
    painter.setPen(QPen(QColor(0xff0a4f78), 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, progressRadius, progressRadius);
    // Inset 1.5 on the top and sides, with the bottom raised by half the height: with the box 18
    // high, the gloss runs from y 2 to 9.5, and its radius of 3.5 follows the inset curve.
    const QRectF gloss = box.adjusted(1.5, 1.5, -1.5, -box.height() / 2.0);
    QLinearGradient sheen(gloss.topLeft(), gloss.bottomLeft());
    sheen.setColorAt(0.0, withAlpha(Palette::white, 90));
    sheen.setColorAt(1.0, withAlpha(Palette::white, 15));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sheen);
    painter.drawRoundedRect(gloss, progressRadius - 1.5, progressRadius - 1.5);
    return image;
}

QImage protocolListBackground(int scale)
{
    QImage image = newCanvas(250, windowHeight, scale);
    // No painter is needed for a flat fill; the width of 250 matches the list header pictures.
    image.fill(QColor(0xff2e2e2e));
    return image;
}

QImage protocolListHeader(bool pressed, int scale)
{
    const int width = 250;
    const int height = 28;
    QImage image = newCanvas(width, height, scale);
    QPainter painter(&image);
    if (pressed) {
        // The pressed face is darker and lightens downwards, the reverse of the released one, and
        // with the top shadow it looks sunk in.
        fillVertical(painter, canvasRect(image), 0xff363636, 0xff3e3e3e);
        shadeTopEdge(painter, canvasRect(image), 4.0, 80);
        // A 2-px accent on rows 26 and 27 marks the pressed header.
        painter.fillRect(QRect(0, height - 2, width, 2), QColor(Palette::accentCyan));
    } else {
        fillVertical(painter, canvasRect(image), 0xff575756, 0xff444443);
        drawLine(painter, 0, 0.5, width, 0.5, withAlpha(Palette::white, 45));
        drawLine(painter, 0, height - 0.5, width, height - 0.5, QColor(Palette::edge));
    }
    return image;
}

constexpr int fieldWidth = 200;
constexpr int fieldHeight = 26;
constexpr qreal fieldRadius = 3.0;

QImage inputBackground(int scale)
{
    QImage image = newCanvas(fieldWidth, fieldHeight, scale);
    QPainter painter(&image);
    smoothPainting(painter);
    // As in the progress track, a box 24 high leaves the last row for the light lip drawn 1 px
    // lower.
    const QRectF box(0.5, 0.5, fieldWidth - 1.0, fieldHeight - 2.0);
    painter.setPen(QPen(withAlpha(Palette::white, 26), 1.0));
    painter.drawRoundedRect(box.translated(0.0, 1.0), fieldRadius, fieldRadius);
    painter.setPen(QPen(QColor(0xff161616), 1.0));
    painter.setBrush(QColor(0xff272727));
    painter.drawRoundedRect(box, fieldRadius, fieldRadius);
    // The inner shadow darkens only the top 6 px; outside the gradient's span the colour stays at
    // its last, transparent stop.
    QLinearGradient shade(box.topLeft(), box.topLeft() + QPointF(0.0, 6.0));
    shade.setColorAt(0.0, withAlpha(Palette::black, 110));
    shade.setColorAt(1.0, withAlpha(Palette::black, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    // Drawn inside the border (inset 1, radius 2), so the shade does not darken the outline.
    painter.drawRoundedRect(box.adjusted(1.0, 1.0, -1.0, -1.0), fieldRadius - 1, fieldRadius - 1);
    return image;
}

QImage selectBackground(int scale)
{
    QImage image = newCanvas(fieldWidth, fieldHeight, scale);
    QPainter painter(&image);
    smoothPainting(painter);
    // Unlike the input field this box is the full 25 high, since the select has no lower lip.
    const QRectF box(0.5, 0.5, fieldWidth - 1.0, fieldHeight - 1.0);
    QLinearGradient face(box.topLeft(), box.bottomLeft());
    face.setColorAt(0.0, QColor(0xff585857));
    face.setColorAt(1.0, QColor(0xff424241));
    painter.setPen(QPen(QColor(Palette::edge), 1.0));
    painter.setBrush(face);
    painter.drawRoundedRect(box, fieldRadius, fieldRadius);
    QLinearGradient rim(box.topLeft(), box.bottomLeft());
    rim.setColorAt(0.0, withAlpha(Palette::white, 60));
    // The rim pen fades to nothing at 60 % of the height, so only the upper part of the inner
    // outline shows.
    rim.setColorAt(0.6, withAlpha(Palette::white, 0));
    painter.setPen(QPen(QBrush(rim), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(1.0, 1.0, -1.0, -1.0), fieldRadius - 1, fieldRadius - 1);
    return image;
}

QImage selectArrow(bool pressed, int scale)
{
    const int size = 20;
    QImage image = newCanvas(size, size, scale);
    QPainter painter(&image);
    smoothPainting(painter);
    // Pressing moves the glyph 1 px down; its shadow is always drawn 1 px below the glyph, so it
    // moves with it.
    const QPointF centre(size / 2.0, size / 2.0 + (pressed ? 1.0 : 0.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Palette::black, 130));
    painter.drawPolygon(arrowTriangle(centre + QPointF(0.0, 1.0), 9.0, Qt::DownArrow));
    painter.setBrush(pressed ? QColor(Palette::accentCyan) : QColor(0xffe6e6e6));
    painter.drawPolygon(arrowTriangle(centre, 9.0, Qt::DownArrow));
    return image;
}

// The end buttons of the scroll bars; pressed, the face sinks and the glyph lights in the accent colour.
QImage scrollArrow(int width, int height, Qt::ArrowType direction, bool pressed, int scale)
{
    QImage image = newCanvas(width, height, scale);
    QPainter painter(&image);
    smoothPainting(painter);
    // Insetting half a pixel on every side centres the 1-px border on the outermost pixels.
    const QRectF box = canvasRect(image).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient face(box.topLeft(),
                         direction == Qt::UpArrow || direction == Qt::DownArrow ? box.topRight() : box.bottomLeft());
    face.setColorAt(0.0, QColor(pressed ? 0xff2d2d2d : 0xff555554));
    face.setColorAt(1.0, QColor(pressed ? 0xff383838 : 0xff424241));
    painter.setPen(QPen(QColor(Palette::edge), 1.0));
    painter.setBrush(face);
    painter.drawRoundedRect(box, 2.0, 2.0);
    // Only the released button gets the inner highlight; without it, the pressed face looks flat
    // and sunken.
    if (!pressed) {
        painter.setPen(QPen(withAlpha(Palette::white, 35), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1.0, 1.0, -1.0, -1.0), 1.5, 1.5);
    }
    // The pressed glyph moves half a pixel right and down.
    const QPointF shift = pressed ? QPointF(0.5, 0.5) : QPointF();
    const QPointF centre = canvasRect(image).center() + shift;
    painter.setPen(Qt::NoPen);
    painter.setBrush(pressed ? QColor(Palette::accentCyan) : QColor(0xffd6d6d6));
    painter.drawPolygon(arrowTriangle(centre, 8.0, direction));
    return image;
}

QImage scrollHandle(int scale)
{
    const int width = 15;
    const int height = 40;
    QImage image = newCanvas(width, height, scale);
    QPainter painter(&image);
    smoothPainting(painter);
    // Insets of 2.5 at the sides leave the 15-px width mostly transparent at its edges, so the
    // handle looks narrower than its groove.
    const QRectF box(2.5, 1.5, width - 5.0, height - 3.0);
    QLinearGradient face(box.topLeft(), box.topRight());
    face.setColorAt(0.0, QColor(0xff7b7b7a));
    face.setColorAt(0.5, QColor(Palette::steel));
    face.setColorAt(1.0, QColor(0xff4f4f4e));
    painter.setPen(QPen(QColor(Palette::edge), 1.0));
    painter.setBrush(face);
    painter.drawRoundedRect(box, 4.5, 4.5);
    // Three grip ridges across the middle.
    for (int i = -1; i <= 1; ++i) {
        // With height 40, y is 17, 20 and 23; for y = 17 the dark line fills row 16 and the light
        // one row 17, so each ridge is a dark row over a lit one.
        const qreal y = height / 2.0 + 3.0 * i;
        drawLine(painter, 5.0, y - 0.5, width - 5.0, y - 0.5, withAlpha(Palette::black, 110));
        drawLine(painter, 5.0, y + 0.5, width - 5.0, y + 0.5, withAlpha(Palette::white, 50));
    }
    return image;
}

} // namespace

// Appends every chrome picture to the list in a fixed order, forwarding scale unchanged to each
// painter; push_back keeps whatever the list already held. The "-up" names are the released states
// and the "-down" names the pressed states, so "up" and "down" here never mean arrow direction.
void drawChrome(PictureList &pictures, int scale)
{
    pictures.push_back({QStringLiteral("app-bg.png"), appBackground(scale)});
    pictures.push_back({QStringLiteral("top-menu-bg.png"), topMenuBackground(scale)});
    pictures.push_back({QStringLiteral("separator-down.png"), separator(scale)});
    pictures.push_back({QStringLiteral("tab-bg.png"), tabBarBackground(scale)});
    pictures.push_back({QStringLiteral("main-tab-active.png"), mainTab(true, scale)});
    pictures.push_back({QStringLiteral("main-tab-unactive.png"), mainTab(false, scale)});
    pictures.push_back({QStringLiteral("tab-content-active.png"), activeTabContent(scale)});
    pictures.push_back({QStringLiteral("tab-inner-2.png"), innerTab(scale)});
    pictures.push_back({QStringLiteral("inner-tabs-bg.png"), innerTabsBackground(scale)});
    pictures.push_back({QStringLiteral("progress-bg.png"), progressTrack(scale)});
    pictures.push_back({QStringLiteral("progress.png"), progressFill(scale)});
    pictures.push_back({QStringLiteral("protocol-name-list-bg.png"), protocolListBackground(scale)});
    pictures.push_back({QStringLiteral("protocol-name-top_indycator-up.png"), protocolListHeader(false, scale)});
    pictures.push_back({QStringLiteral("protocol-name-top_indycator-down.png"), protocolListHeader(true, scale)});
    pictures.push_back({QStringLiteral("input-bg.png"), inputBackground(scale)});
    pictures.push_back({QStringLiteral("select-bg.png"), selectBackground(scale)});
    pictures.push_back({QStringLiteral("select-arrow-up.png"), selectArrow(false, scale)});
    pictures.push_back({QStringLiteral("select-arrow-down.png"), selectArrow(true, scale)});

    // One entry for each scroll bar end; each gives a released and a pressed picture.
    struct ScrollArrow
    {
        const char *fileStem;
        int width;
        int height;
        Qt::ArrowType direction;
    };
    // The vertical buttons are 15 px wide, the same as scrollHandle, and the horizontal ones are
    // 15 px high.
    const ScrollArrow scrollArrows[] = {
        {"vertical-arrow-top", 15, 19, Qt::UpArrow},
        {"vertical-arrow-bottom", 15, 19, Qt::DownArrow},
        {"horizontal-arrow-left", 20, 15, Qt::LeftArrow},
        {"horizontal-arrow-right", 20, 15, Qt::RightArrow},
    };
    for (const ScrollArrow &arrow : scrollArrows) {
        const QString stem = QString::fromLatin1(arrow.fileStem);
        pictures.push_back(
            {stem + QStringLiteral("-up.png"), scrollArrow(arrow.width, arrow.height, arrow.direction, false, scale)});
        pictures.push_back(
            {stem + QStringLiteral("-down.png"), scrollArrow(arrow.width, arrow.height, arrow.direction, true, scale)});
    }
    pictures.push_back({QStringLiteral("vertical-scroll-up.png"), scrollHandle(scale)});
    // blank.png gets no painting after newCanvas.
    pictures.push_back({QStringLiteral("blank.png"), newCanvas(24, 24, scale)});
}
