// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// Draws Cyclora's compiled-in resources: the pictures of the dark theme (each also at twice the size), the window
// icon, the alarm sound and the resource collection file that lists them all.
//
//   cyclora-draw-resources <folder> [--icons <folder>]
//
// With --icons it also draws the application icon as the desktop installs it: "<size>/cyclora.png" for each size
// that menus, docks and software centres look for, and "scalable/cyclora.svg".
//
// Everything is drawn from code with fixed inputs, so running it again writes byte-identical files and a change
// to the artwork shows up in review as a change to this program.

#include "AlarmSound.h"
#include "Artwork.h"
#include "IconFile.h"
#include "Painting.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QRegularExpression>
#include <QStringList>
#include <QSvgGenerator>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

const char *const qrcFileName = "cyclora.qrc";
const char *const iconFileName = "winIcon.ico";
const char *const alarmFileName = "alarms.wav";
// The program reaches every file as ":/Resources/<name>".
const char *const resourcePrefix = "/Resources";
const int iconSizes[] = {16, 32, 48, 256};
// The sizes of the icon installed for the desktop; the scalable one is drawn as at the largest.
const int installedIconSizes[] = {16, 32, 48, 64, 128, 256};
const char *const installedIconName = "cyclora";
// Every picture is drawn once as designed and once at twice the size, for screens scaled by 150 % and more: Qt
// takes "name@2x.png" in place of "name.png" wherever the device pixel ratio is above 1.
const int pictureScales[] = {1, 2};

bool complain(const QString &message)
{
    std::fprintf(stderr, "cyclora-draw-resources: %s\n", qPrintable(message));
    return false;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return complain(QStringLiteral("cannot create the folder for %1").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return complain(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return true;
}

bool writePicture(const QString &path, const QImage &image)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return complain(QStringLiteral("cannot create the folder for %1").arg(path));
    QImageWriter writer(path, "png");
    if (!writer.write(image))
        return complain(QStringLiteral("cannot write %1: %2").arg(path, writer.errorString()));
    return true;
}

// A picture drawn for one language, "es/save-up.png", stands in for "save-up.png" when the program runs in that
// language.
bool isTranslatedPicture(const QString &name, QString *language = nullptr, QString *alias = nullptr)
{
    const int slash = name.indexOf(QLatin1Char('/'));
    if (slash != 2 || !name.at(0).isLower() || !name.at(1).isLower())
        return false;
    if (language)
        *language = name.left(slash);
    if (alias)
        *alias = name.mid(slash + 1);
    return true;
}

// "schema.png" at scale 2 is "schema@2x.png".
QString scaledName(const QString &name, int scale)
{
    if (scale == 1)
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return name.left(dot) + QStringLiteral("@%1x").arg(scale) + name.mid(dot);
}

QByteArray resourceCollection(QStringList names)
{
    std::sort(names.begin(), names.end());
    QByteArray text;
    QTextStream out(&text);
    out << "<!DOCTYPE RCC>\n"
        << "<RCC version=\"1.0\">\n"
        << "    <qresource prefix=\"" << resourcePrefix << "\">\n";
    QStringList languages;
    for (const QString &name : names) {
        QString language;
        if (isTranslatedPicture(name, &language)) {
            if (!languages.contains(language))
                languages << language;
            continue;
        }
        out << "        <file>" << name << "</file>\n";
    }
    out << "    </qresource>\n";
    for (const QString &language : languages) {
        out << "    <qresource prefix=\"" << resourcePrefix << "\" lang=\"" << language << "\">\n";
        for (const QString &name : names) {
            QString pictureLanguage;
            QString alias;
            if (isTranslatedPicture(name, &pictureLanguage, &alias) && pictureLanguage == language)
                out << "        <file alias=\"" << alias << "\">" << name << "</file>\n";
        }
        out << "    </qresource>\n";
    }
    out << "</RCC>\n";
    out.flush();
    return text;
}

bool writeScalableIcon(const QString &path, int size)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return complain(QStringLiteral("cannot create the folder for %1").arg(path));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(size, size));
    svg.setViewBox(QRect(0, 0, size, size));
    svg.setTitle(QStringLiteral("Cyclora"));
    {
        QPainter painter(&svg);
        smoothPainting(painter);
        paintApplicationIcon(painter, size);
    }
    // The generator gives the size in millimetres at its resolution; the desktop's icon themes count in pixels.
    QString text = QString::fromUtf8(bytes);
    text.replace(QRegularExpression(QStringLiteral("<svg width=\"[^\"]*\" height=\"[^\"]*\"")),
                 QStringLiteral("<svg width=\"%1\" height=\"%1\"").arg(size));
    return writeBytes(path, text.toUtf8());
}

bool writeInstalledIcons(const QDir &folder)
{
    bool written = true;
    const QString file = QString::fromLatin1(installedIconName);
    for (int size : installedIconSizes)
        written =
            writePicture(folder.filePath(QStringLiteral("%1/%2.png").arg(size).arg(file)), drawApplicationIcon(size)) &&
            written;
    const int largest = *std::max_element(std::begin(installedIconSizes), std::end(installedIconSizes));
    return writeScalableIcon(folder.filePath(QStringLiteral("scalable/%1.svg").arg(file)), largest) && written;
}

} // namespace

int main(int argc, char *argv[])
{
    // Nothing is shown; drawing needs only fonts, which the offscreen platform provides without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cyclora-draw-resources"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws Cyclora's pictures, window icon and alarm sound."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Where to write the files, e.g. Resources"));
    const QCommandLineOption iconsOption(QStringLiteral("icons"),
                                         QStringLiteral("Also draw the installed desktop icons into <folder>, e.g. "
                                                        "data/icons"),
                                         QStringLiteral("folder"));
    parser.addOption(iconsOption);
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QDir folder(parser.positionalArguments().first());

    QStringList names;
    bool written = true;
    for (int scale : pictureScales) {
        PictureList pictures;
        drawButtons(pictures, scale);
        drawChrome(pictures, scale);
        drawEmblems(pictures, scale);
        drawSchema(pictures, scale);
        for (const Picture &picture : pictures) {
            const QString name = scaledName(picture.name, scale);
            written = writePicture(folder.filePath(name), picture.image) && written;
            names << name;
        }
    }

    std::vector<QImage> iconImages;
    for (int size : iconSizes)
        iconImages.push_back(drawApplicationIcon(size));
    written = writeBytes(folder.filePath(QString::fromLatin1(iconFileName)), encodeIconFile(iconImages)) && written;
    names << QString::fromLatin1(iconFileName);

    written = writeBytes(folder.filePath(QString::fromLatin1(alarmFileName)), encodeAlarmSound()) && written;
    names << QString::fromLatin1(alarmFileName);

    written = writeBytes(folder.filePath(QString::fromLatin1(qrcFileName)), resourceCollection(names)) && written;
    if (parser.isSet(iconsOption))
        written = writeInstalledIcons(QDir(parser.value(iconsOption))) && written;
    return written ? 0 : 1;
}
