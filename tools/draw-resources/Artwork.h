// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QImage>
#include <QPainter>
#include <QString>

#include <vector>

// One picture of the resource bundle; the name is its path below Resources/, without the "@2x" that marks the
// picture drawn at twice the size.
struct Picture
{
    QString name;
    QImage image;
};

using PictureList = std::vector<Picture>;

// Each of these adds its pictures drawn at `scale` image pixels to a design pixel.

// Caption buttons of the dialogs and the protocol editor, and the round run-control buttons. The caption buttons
// are also drawn with the captions of each language the program is translated into, as "<language>/<name>".
void drawButtons(PictureList &pictures, int scale);

// Window, tab, list, input and scroll-bar backgrounds and glyphs.
void drawChrome(PictureList &pictures, int scale);

// Step-kind icons, the lid warning and the logos.
void drawEmblems(PictureList &pictures, int scale);

// The temperature profile the protocol form is laid over, also with its repeat label in each language the program is
// translated into, as "<language>/schema.png".
void drawSchema(PictureList &pictures, int scale);

// The application mark on a square tile, for the window icon at one of its sizes.
QImage drawApplicationIcon(int size);
// The same, painted on a square of `size` units of any paint device (the scalable icon is drawn through it).
void paintApplicationIcon(QPainter &painter, int size);
