// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "Artwork.h"
#include "Painting.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <iterator>
#include <vector>

namespace {

// Chooses between the blue and the grey colour sets in captionFaceColours.
enum class Tone
{
    Neutral,
    Primary
};

// Every caption button is drawn in both states; drawButtons names the pictures "-up" and "-down".
enum class Press
{
    Up,
    Down
};

// Sizes are in design pixels, like the button widths in the table below.
constexpr int captionButtonHeight = 30;
constexpr qreal captionCornerRadius = 4.0;
// captionFont tries 13 down to 10 in turn; 9 is the fallback even if a caption still does not fit.
constexpr int captionLargestPixelSize = 13;
constexpr int captionSmallestPixelSize = 9;
// This margin applies on each side, so a 101-wide button leaves 83 for its caption and a 91-wide
// one leaves 73.
constexpr qreal captionSidePadding = 9.0;

// The width is the button's design width, and tone picks its colours. The caption is swapped for a
// translated one in the copies that translatedButtons makes.
struct CaptionButton
{
    const char *fileStem;
    const char *caption;
    int width;
    Tone tone;
};

// The dialogs, the protocol editor and the run history place these buttons at fixed sizes; the action that commits
// something is blue, the others grey.
const CaptionButton captionButtons[] = {
    {"upload", "Upload", 141, Tone::Primary},
    {"ok", "OK", 101, Tone::Primary},
    {"cancel", "Cancel", 101, Tone::Neutral},
    {"save", "Save", 101, Tone::Primary},
    {"rename", "Rename", 101, Tone::Neutral},
    {"update", "Update", 91, Tone::Neutral},
    {"new-protocol", "New Protocol", 111, Tone::Neutral},
    {"make-copy", "Make Copy", 91, Tone::Neutral},
    {"delete", "Delete", 91, Tone::Neutral},
    // The run history's actions on a run.
    {"export-csv", "Export CSV", 111, Tone::Neutral},
    {"export-protocol", "Export Protocol", 131, Tone::Neutral},
    {"add-to-library", "Add to Library", 131, Tone::Primary},
};

// The captions in the languages the program is translated into. Each set is drawn into a folder named after its
// language; the resource collection gives those pictures the English ones' names for that language, so the program
// shows them without knowing about them.
struct TranslatedCaption
{
    const char *fileStem;
    const char *caption; // UTF-8
};

struct CaptionLanguage
{
    const char *language;
    std::vector<TranslatedCaption> captions;
};

// A stem must match a stem in captionButtons to be drawn. A button missing from a language gets no
// picture in that language's folder.
const CaptionLanguage translatedCaptions[] = {
    {"es",
     {
         {"upload", "Enviar"},
         {"ok", "Aceptar"},
         {"cancel", "Cancelar"},
         {"save", "Guardar"},
         {"rename", "Renombrar"},
         {"update", "Actualizar"},
         {"new-protocol", "Nuevo protocolo"},
         {"make-copy", "Duplicar"},
         {"delete", "Eliminar"},
         {"export-csv", "Exportar CSV"},
         {"export-protocol", "Exportar protocolo"},
         {"add-to-library", "A la biblioteca"},
     }},
};

// top and bottom are the ends of the vertical face gradient; border is the 1-wide outline.
struct FaceColours
{
    QRgb top;
    QRgb bottom;
    QRgb border;
};

// A pressed face is darker and its gradient runs dark to light, the reverse of the raised face, so
// it looks lit from below.
FaceColours captionFaceColours(Tone tone, Press press)
{
    if (tone == Tone::Primary) {
        if (press == Press::Up)
            return {0xff1fb0ec, 0xff3d7ed6, 0xff10385c};
        return {0xff17629e, 0xff2682c4, 0xff0b2640};
    }
    if (press == Press::Up)
        return {0xff6f6f6e, 0xff4b4b4a, 0xff1c1c1c};
    return {0xff353535, 0xff454544, 0xff141414};
}

// One size for every caption of a language, the largest at which the longest one still fits its button, so that a
// row of buttons reads as a set.
QFont captionFont(const std::vector<CaptionButton> &buttons)
{
    // The loop stops above the smallest size, so size 9 is never measured; it is returned only by
    // the fallback.
    for (int pixelSize = captionLargestPixelSize; pixelSize > captionSmallestPixelSize; --pixelSize) {
        const QFont font = uiFont(pixelSize, QFont::Bold);
        const QFontMetricsF metrics(font);
        bool fits = true;
        // One caption that does not fit is enough to drop the whole size for every button of the
        // language.
        for (const CaptionButton &button : buttons) {
            const qreal room = button.width - 2 * captionSidePadding;
            fits = fits && metrics.horizontalAdvance(QString::fromUtf8(button.caption)) <= room;
        }
        if (fits)
            return font;
    }
    return uiFont(captionSmallestPixelSize, QFont::Bold);
}

// The caption buttons with the captions of one language in place of the English ones.
std::vector<CaptionButton> translatedButtons(const CaptionLanguage &language)
{
    // The result follows the order of the language's list. A language stem that matches no button
    // adds nothing.
    std::vector<CaptionButton> buttons;
    for (const TranslatedCaption &translated : language.captions) {
        // The button is taken by value, so replacing its caption leaves the English table
        // untouched.
        for (CaptionButton button : captionButtons) {
            if (qstrcmp(button.fileStem, translated.fileStem) == 0) {
                button.caption = translated.caption;
                buttons.push_back(button);
            }
        }
    }
    return buttons;
}

QImage drawCaptionButton(const CaptionButton &button, Press press, const QFont &font, int scale)
{
    QImage image = newCanvas(button.width, captionButtonHeight, scale);
    QPainter painter(&image);
    smoothPainting(painter);

    // The rectangle is inset by half the pen width so that the 1-wide border stays inside the
    // canvas.
    const QRectF outer = canvasRect(image).adjusted(0.5, 0.5, -0.5, -0.5);
    // One unit further in, just inside the border, where the rim light or the shadow is drawn.
    const QRectF inner = outer.adjusted(1.0, 1.0, -1.0, -1.0);
    const FaceColours colours = captionFaceColours(button.tone, press);

    QLinearGradient face(outer.topLeft(), outer.bottomLeft());
    face.setColorAt(0.0, QColor(colours.top));
    face.setColorAt(1.0, QColor(colours.bottom));
    painter.setPen(QPen(QColor(colours.border), 1.0));
    painter.setBrush(face);
    painter.drawRoundedRect(outer, captionCornerRadius, captionCornerRadius);

    if (press == Press::Up) {
        // A raised face catches the light along its top rim.
        QLinearGradient rim(inner.topLeft(), inner.bottomLeft());
        rim.setColorAt(0.0, withAlpha(Palette::white, 80));
        rim.setColorAt(0.5, withAlpha(Palette::white, 12));
        // The highlight is strongest at the top edge and is gone by the bottom, so only the upper
        // half looks lit.
        rim.setColorAt(1.0, withAlpha(Palette::white, 0));
        painter.setPen(QPen(QBrush(rim), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inner, captionCornerRadius - 1, captionCornerRadius - 1);
    } else {
        // A pressed face sits below the frame, which casts a shadow onto it from above.
        QLinearGradient shade(inner.topLeft(), inner.bottomLeft());
        shade.setColorAt(0.0, withAlpha(Palette::black, 120));
        // The shadow is gone by 30% of the height, so only the top of the pressed face darkens.
        shade.setColorAt(0.3, withAlpha(Palette::black, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawRoundedRect(inner, captionCornerRadius - 1, captionCornerRadius - 1);
    }

    const QString caption = QString::fromUtf8(button.caption);
    // A pressed button moves its caption 1 unit lower, so the text sinks with the face.
    const QRectF captionBox = canvasRect(image).translated(0.0, press == Press::Down ? 1.0 : 0.0);
    // The dark copy is drawn first and 1 unit lower, so it shows as an engraved shadow under the
    // caption drawn over it.
    drawCentredText(painter, captionBox.translated(0.0, 1.0), caption, font,
                    withAlpha(Palette::black, press == Press::Up ? 150 : 90));
    drawCentredText(painter, captionBox, caption, font,
                    press == Press::Up ? QColor(Palette::text) : QColor(0xffd8d8d8));
    return image;
}

enum class Symbol
{
    Play,
    Pause,
    Stop,
    Refresh
};

enum class RoundState
{
    Up,
    Down,
    Active
};

// The face (radius 20.5) sits inside the well (23.5), and both fit within the 25 that is half the
// 50-unit canvas.
constexpr int roundButtonSize = 50;
constexpr qreal roundFaceRadius = 20.5;
constexpr qreal roundWellRadius = 23.5;

struct RoundButton
{
    const char *fileStem;
    Symbol symbol;
};

// Each of these is drawn Up, Down and Active.
const RoundButton roundButtons[] = {
    {"play", Symbol::Play},
    {"pause", Symbol::Pause},
    {"stop", Symbol::Stop},
    {"refresh", Symbol::Refresh},
};

// Builds the filled outline of a glyph around centre. drawRoundButton fills it twice: once as a
// shadow and once as the glyph.
QPainterPath symbolPath(Symbol symbol, const QPointF &centre)
{
    QPainterPath path;
    const qreal x = centre.x();
    const qreal y = centre.y();
    switch (symbol) {
    case Symbol::Play: {
        // Centred on its centroid, a third of the way in from the flat side, or it looks pushed to the right.
        const qreal height = 18.0;
        const qreal width = 15.5;
        // With width 15.5 the flat side is at x − 5.17 and the tip at x + 10.33. The centroid, a
        // third of the way in from the flat side, lands exactly on x.
        const qreal left = x - width / 3.0;
        path.addPolygon(QPolygonF({{left, y - height / 2}, {left + width, y}, {left, y + height / 2}}));
        path.closeSubpath();
        break;
    }
    case Symbol::Pause:
        // Two 5-wide bars span x−7..x−2 and x+2..x+7, with a 4-unit gap centred on x.
        path.addRoundedRect(QRectF(x - 7.0, y - 8.0, 5.0, 16.0), 1.2, 1.2);
        path.addRoundedRect(QRectF(x + 2.0, y - 8.0, 5.0, 16.0), 1.2, 1.2);
        break;
    case Symbol::Stop:
        path.addRoundedRect(QRectF(x - 7.0, y - 7.0, 14.0, 14.0), 2.0, 2.0);
        break;
    case Symbol::Refresh: {
        // A clockwise arc open at the top right, the head at its end pointing on round the circle.
        const qreal radius = 8.0;
        const qreal stroke = 3.0;
        const qreal startDegrees = 40.0;
        // Qt counts degrees anticlockwise from three o'clock, so a negative span runs clockwise.
        // From 40° through −300° the arc ends at −260° (the same as 100°), leaving the 60° between
        // those two angles open at the top.
        const qreal spanDegrees = -300.0;
        const QRectF circle(x - radius, y - radius, 2 * radius, 2 * radius);
        QPainterPath arc;
        arc.arcMoveTo(circle, startDegrees);
        arc.arcTo(circle, startDegrees, spanDegrees);
        QPainterPathStroker stroker;
        stroker.setWidth(stroke);
        stroker.setCapStyle(Qt::FlatCap);
        // The painter fills paths rather than stroking them, so the arc is turned into a band 3
        // wide. FlatCap ends the band square where the head goes.
        path = stroker.createStroke(arc);

        const qreal end = (startDegrees + spanDegrees) * M_PI / 180.0;
        // The sine is subtracted because screen y grows downwards while Qt's angles turn
        // anticlockwise.
        const QPointF tip(x + radius * std::cos(end), y - radius * std::sin(end));
        // along is the clockwise tangent at the end (the derivative of (cos, −sin) as the angle
        // decreases), and outward is the radial direction. The head is 10 wide across the band,
        // pulled 0.5 back, with its point 5 ahead.
        const QPointF along(std::sin(end), std::cos(end));
        const QPointF outward(std::cos(end), -std::sin(end));
        QPainterPath head;
        head.addPolygon(
            QPolygonF({tip + outward * 5.0 - along * 0.5, tip + along * 5.0, tip - outward * 5.0 - along * 0.5}));
        head.closeSubpath();
        // The head is merged into the band as one outline rather than kept as a second,
        // overlapping subpath.
        path = path.united(head);
        break;
    }
    }
    return path;
}

QImage drawRoundButton(Symbol symbol, RoundState state, int scale)
{
    QImage image = newCanvas(roundButtonSize, roundButtonSize, scale);
    QPainter painter(&image);
    smoothPainting(painter);
    const QPointF centre(roundButtonSize / 2.0, roundButtonSize / 2.0);
    painter.setPen(Qt::NoPen);

    // The glow is clear out to 74% of the 25 radius (18.5, inside the face). It peaks at 82%,
    // which is 20.5 and exactly the face rim, then fades out by the canvas edge.
    if (state == RoundState::Active) {
        // The running control glows in the accent colour around its rim.
        QRadialGradient glow(centre, roundButtonSize / 2.0);
        glow.setColorAt(0.0, withAlpha(Palette::accentCyan, 0));
        glow.setColorAt(0.74, withAlpha(Palette::accentCyan, 0));
        glow.setColorAt(0.82, withAlpha(Palette::accentCyan, 230));
        glow.setColorAt(0.90, withAlpha(Palette::accentCyan, 90));
        glow.setColorAt(1.0, withAlpha(Palette::accentCyan, 0));
        painter.setBrush(glow);
        painter.drawEllipse(centre, roundButtonSize / 2.0, roundButtonSize / 2.0);
    } else {
        // A shallow well, dark above and lit below, that the button sits in.
        QLinearGradient well(0.0, centre.y() - roundWellRadius, 0.0, centre.y() + roundWellRadius);
        well.setColorAt(0.0, withAlpha(Palette::black, 150));
        well.setColorAt(1.0, withAlpha(Palette::white, 40));
        painter.setBrush(well);
        painter.drawEllipse(centre, roundWellRadius, roundWellRadius);
    }

    // These are the Up colours; Down darkens the face and Active turns it accent blue.
    QRgb top = 0xff727271;
    QRgb bottom = 0xff474746;
    if (state == RoundState::Down) {
        top = 0xff313131;
        bottom = 0xff444443;
    } else if (state == RoundState::Active) {
        top = 0xff2cbcf2;
        bottom = 0xff2f6cc2;
    }
    QLinearGradient face(0.0, centre.y() - roundFaceRadius, 0.0, centre.y() + roundFaceRadius);
    face.setColorAt(0.0, QColor(top));
    face.setColorAt(1.0, QColor(bottom));
    // The active button's outline is lighter (110 against 170) so the glow shows through it.
    painter.setPen(QPen(withAlpha(Palette::black, state == RoundState::Active ? 110 : 170), 1.0));
    painter.setBrush(face);
    painter.drawEllipse(centre, roundFaceRadius, roundFaceRadius);

    painter.setPen(Qt::NoPen);
    if (state == RoundState::Down) {
        // The shade's centre is 4 units below the face's, so the inner shadow is deepest along the
        // top rim, as if the face sat below its surround. It stays clear inside 70% of its radius.
        QRadialGradient shade(QPointF(centre.x(), centre.y() + 4.0), roundFaceRadius + 4.0);
        shade.setColorAt(0.7, withAlpha(Palette::black, 0));
        shade.setColorAt(1.0, withAlpha(Palette::black, 130));
        painter.setBrush(shade);
        painter.drawEllipse(centre, roundFaceRadius - 0.5, roundFaceRadius - 0.5);
    } else {
        // Gloss over the upper half of a face that stands out.
        const QRectF gloss(centre.x() - 14.0, centre.y() - roundFaceRadius + 1.5, 28.0, 18.0);
        QLinearGradient sheen(gloss.topLeft(), gloss.bottomLeft());
        sheen.setColorAt(0.0, withAlpha(Palette::white, 70));
        sheen.setColorAt(1.0, withAlpha(Palette::white, 0));
        painter.setBrush(sheen);
        painter.drawEllipse(gloss);
    }

    // Like the caption, the glyph of a pressed button sits 1 unit lower.
    const QPointF symbolCentre = centre + QPointF(0.0, state == RoundState::Down ? 1.0 : 0.0);
    const QPainterPath glyph = symbolPath(symbol, symbolCentre);
    painter.setBrush(withAlpha(Palette::black, state == RoundState::Down ? 90 : 120));
    // The dark copy 1 unit lower is the glyph's shadow, painted before the glyph itself.
    painter.drawPath(glyph.translated(0.0, 1.0));
    painter.setBrush(state == RoundState::Down ? QColor(0xffc4c4c4) : QColor(Palette::text));
    painter.drawPath(glyph);
    return image;
}

} // namespace

void drawButtons(PictureList &pictures, int scale)
{
    // Each call fits one font to its own set of buttons, so the translated captions may come out
    // at a smaller size than the English ones.
    auto drawCaptionButtons = [&pictures, scale](const std::vector<CaptionButton> &buttons, const QString &folder) {
        const QFont font = captionFont(buttons);
        for (const CaptionButton &button : buttons) {
            const QString stem = folder + QString::fromLatin1(button.fileStem);
            pictures.push_back({stem + QStringLiteral("-up.png"), drawCaptionButton(button, Press::Up, font, scale)});
            pictures.push_back(
                {stem + QStringLiteral("-down.png"), drawCaptionButton(button, Press::Down, font, scale)});
        }
    };
    // The English buttons come from the table with no folder prefix. Each language then goes into
    // "<language>/".
    drawCaptionButtons({std::begin(captionButtons), std::end(captionButtons)}, QString());
    for (const CaptionLanguage &language : translatedCaptions)
        drawCaptionButtons(translatedButtons(language), QString::fromLatin1(language.language) + QLatin1Char('/'));
    for (const RoundButton &button : roundButtons) {
        const QString stem = QString::fromLatin1(button.fileStem);
        pictures.push_back({stem + QStringLiteral("-up.png"), drawRoundButton(button.symbol, RoundState::Up, scale)});
        pictures.push_back(
            {stem + QStringLiteral("-down.png"), drawRoundButton(button.symbol, RoundState::Down, scale)});
        // Only the active picture gets the "buttons/" prefix; the up and down pictures use the
        // bare stem, like the caption buttons.
        pictures.push_back({QStringLiteral("buttons/") + stem + QStringLiteral("-active.png"),
                            drawRoundButton(button.symbol, RoundState::Active, scale)});
    }
}
