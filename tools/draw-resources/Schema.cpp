#include "Artwork.h"
#include "Painting.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>

namespace {

constexpr int schemaWidth = 409;
constexpr int schemaHeight = 203;

// Heights of the three temperatures on the picture. The protocol form places its temperature and time fields in
// the lower part, under each stage, so the curve keeps to the upper half.
constexpr qreal highY = 68.0;
constexpr qreal middleY = 100.0;
constexpr qreal lowY = 128.0;
constexpr qreal roomY = 160.0;
constexpr qreal fillFloorY = 178.0;

// Stage boundaries; each stage's centre is where the form puts that stage's fields.
constexpr qreal stageEdges[] = {0.0, 80.0, 160.0, 240.0, 322.0, schemaWidth};
constexpr int cycledFirst = 1;
constexpr int cycledLast = 3;

struct Plateau
{
    qreal from;
    qreal to;
    qreal y;
};

// Initial denaturation, then denaturation, annealing and extension repeated, then final extension.
constexpr Plateau plateaus[] = {
    {16.0, 64.0, highY}, {96.0, 144.0, highY}, {178.0, 222.0, lowY}, {256.0, 306.0, middleY}, {338.0, 393.0, middleY},
};

const char *const stageNames[][2] = {
    {"Initial", "denaturation"}, {"", "Denaturation"}, {"", "Annealing"}, {"", "Extension"}, {"Final", "extension"},
};

QPolygonF profileLine()
{
    QPolygonF line;
    line << QPointF(2.0, roomY);
    for (const Plateau &plateau : plateaus)
        line << QPointF(plateau.from, plateau.y) << QPointF(plateau.to, plateau.y);
    // The run ends by cooling the block down to hold the product.
    line << QPointF(schemaWidth - 2.0, roomY);
    return line;
}

void paintCycleRegion(QPainter &painter)
{
    const qreal left = stageEdges[cycledFirst];
    const qreal right = stageEdges[cycledLast + 1];
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Palette::accentBlue, 22));
    painter.drawRoundedRect(QRectF(left, 24.0, right - left, schemaHeight - 28.0), 5.0, 5.0);

    // The loop bracket over the repeated stages, with the repeat count in its middle.
    const QFont font = uiFont(10, QFont::Bold);
    const QString label = QString(QChar(0x00d7)) + QStringLiteral(" N cycles");
    const qreal labelWidth = QFontMetricsF(font).horizontalAdvance(label);
    const qreal middle = (left + right) / 2.0;
    const qreal bracketY = 11.5;
    const qreal gap = labelWidth / 2.0 + 7.0;
    painter.setPen(QPen(QColor(Palette::accentBlue), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QPolygonF({{left + 6.0, 19.5}, {left + 6.0, bracketY}, {middle - gap, bracketY}}));
    painter.drawPolyline(QPolygonF({{middle + gap, bracketY}, {right - 6.0, bracketY}, {right - 6.0, 19.5}}));
    // The back edge of the loop carries an arrowhead: after extension the run returns to denaturation.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(Palette::accentBlue));
    painter.drawPolygon(arrowTriangle(QPointF(left + 6.0, 19.0), 7.0, Qt::DownArrow));
    drawCentredText(painter, QRectF(middle - gap, bracketY - 6.0, 2 * gap, 12.0), label, font, QColor(Palette::text));
}

void paintStageDividers(QPainter &painter)
{
    QPen pen(withAlpha(Palette::white, 50), 1.0, Qt::CustomDashLine, Qt::FlatCap);
    pen.setDashPattern({3.0, 3.0});
    painter.setPen(pen);
    for (int i = 1; i < 5; ++i) {
        const qreal x = stageEdges[i] + 0.5;
        painter.drawLine(QPointF(x, 28.0), QPointF(x, schemaHeight - 6.0));
    }
}

void paintStageNames(QPainter &painter)
{
    const QFont font = uiFont(10, QFont::Normal);
    const QFontMetricsF metrics(font);
    const qreal lastBaseline = 54.0;
    const qreal lineStep = 12.0;
    painter.setFont(font);
    painter.setPen(QColor(Palette::textSoft));
    for (int i = 0; i < 5; ++i) {
        const qreal centre = (stageEdges[i] + stageEdges[i + 1]) / 2.0;
        for (int line = 0; line < 2; ++line) {
            const QString text = QString::fromLatin1(stageNames[i][line]);
            const qreal baseline = lastBaseline - lineStep * (1 - line);
            painter.drawText(QPointF(centre - metrics.horizontalAdvance(text) / 2.0, baseline), text);
        }
    }
}

void paintProfile(QPainter &painter)
{
    const QPolygonF line = profileLine();

    QPainterPath area;
    area.moveTo(line.first().x(), fillFloorY);
    for (const QPointF &point : line)
        area.lineTo(point);
    area.lineTo(line.last().x(), fillFloorY);
    area.closeSubpath();
    QLinearGradient fill(0.0, highY, 0.0, fillFloorY);
    fill.setColorAt(0.0, withAlpha(Palette::accentCyan, 80));
    fill.setColorAt(1.0, withAlpha(Palette::accentCyan, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(area);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(Palette::accentCyan, 60), 7.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line);
    painter.setPen(QPen(withAlpha(Palette::white, 220), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line);

    // The hold at each stage is what the form sets; it stands out from the ramps between.
    for (const Plateau &plateau : plateaus) {
        painter.setPen(QPen(QColor(Palette::accentCyan), 3.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(plateau.from, plateau.y), QPointF(plateau.to, plateau.y));
    }
    painter.setPen(QPen(QColor(Palette::white), 1.2));
    painter.setBrush(QColor(Palette::accentCyan));
    for (const Plateau &plateau : plateaus) {
        painter.drawEllipse(QPointF(plateau.from, plateau.y), 2.8, 2.8);
        painter.drawEllipse(QPointF(plateau.to, plateau.y), 2.8, 2.8);
    }
}

} // namespace

void drawSchema(PictureList &pictures)
{
    QImage image = newCanvas(schemaWidth, schemaHeight);
    QPainter painter(&image);
    smoothPainting(painter);
    paintCycleRegion(painter);
    paintStageDividers(painter);
    paintStageNames(painter);
    paintProfile(painter);
    painter.end();
    pictures.push_back({QStringLiteral("schema.png"), image});
}
