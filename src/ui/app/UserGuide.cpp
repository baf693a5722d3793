// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/UserGuide.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace UserGuide {

QStringList candidates(const QString &applicationDirectory, const QString &sourceDocsFolder)
{
    // For example, an application directory of /usr/bin gives
    // /usr/bin/../share/doc/cyclora/user-guide.md, cleaned to
    // /usr/share/doc/cyclora/user-guide.md.
    const QString name = QLatin1String(kFileName);
    // <prefix>/bin/cyclora beside <prefix>/share/doc/cyclora.
    QStringList places = {QDir::cleanPath(applicationDirectory + QStringLiteral("/../") +
                                          QLatin1String(kInstalledFolder) + QLatin1Char('/') + name)};
    const QString dataRelative = QStringLiteral("doc/cyclora/") + name;
    // One candidate per data folder, in the order the platform lists them.
    for (const QString &dataFolder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        places << QDir::cleanPath(dataFolder + QLatin1Char('/') + dataRelative);
    // An empty source folder adds no candidate.
    if (!sourceDocsFolder.isEmpty())
        places << QDir::cleanPath(sourceDocsFolder + QLatin1Char('/') + name);
    // The first occurrence is kept, so the search order holds when the prefix path equals a
    // data-folder path.
    places.removeDuplicates();
    return places;
}

QString locate(const QString &applicationDirectory, const QString &sourceDocsFolder)
{
    for (const QString &place : candidates(applicationDirectory, sourceDocsFolder)) {
        const QFileInfo file(place);
        // A file that exists but cannot be read is passed over for the next place.
        if (file.isFile() && file.isReadable())
            return file.absoluteFilePath();
    }
    return QString();
}

QString defaultSourceDocsFolder()
{
    // The folder comes from a macro given at build time.
    return QStringLiteral(CYCLORA_SOURCE_DOCS_DIR);
}

} // namespace UserGuide
