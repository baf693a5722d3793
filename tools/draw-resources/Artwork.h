#pragma once

#include <QImage>
#include <QString>

#include <vector>

// One picture of the resource bundle; the name is its path below Resources/.
struct Picture
{
    QString name;
    QImage image;
};

using PictureList = std::vector<Picture>;

// Caption buttons of the dialogs and the protocol editor, and the round run-control buttons. The caption buttons
// are also drawn with the captions of each language the program is translated into, as "<language>/<name>".
void drawButtons(PictureList &pictures);

// Window, tab, list, input and scroll-bar backgrounds and glyphs.
void drawChrome(PictureList &pictures);

// Step-kind icons, the lid warning and the logos.
void drawEmblems(PictureList &pictures);

// The temperature profile the protocol form is laid over.
void drawSchema(PictureList &pictures);

// The application mark on a square tile, for the window icon at one of its sizes.
QImage drawApplicationIcon(int size);
