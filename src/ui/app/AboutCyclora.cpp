// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/AboutCyclora.h"

#include "CycloraLibraries.h"
#include "ui/common/Constants.h"

#include <phonon/phononnamespace.h>
#include <qwt_global.h>

// The order here is the order of the About box's "Built with" list. Qt, Qwt and Phonon take their
// versions from their own headers at compile time; the rest take strings the build recorded, and
// an empty one means the build could not tell.
QVector<AboutCyclora::Library> AboutCyclora::libraries()
{
    return {
        {QStringLiteral("Qt"), QStringLiteral(QT_VERSION_STR)},
        {QStringLiteral("Qwt"), QStringLiteral(QWT_VERSION_STR)},
        {QStringLiteral("hidapi"), QLatin1String(Cyclora::kHidapiBuildVersion)},
        {QStringLiteral("Protocol Buffers"), QLatin1String(Cyclora::kProtobufBuildVersion)},
        {QStringLiteral("yaml-cpp"), QLatin1String(Cyclora::kYamlCppBuildVersion)},
        {QStringLiteral("SQLite"), QLatin1String(Cyclora::kSqliteBuildVersion)},
        {QStringLiteral("libmosquitto"), QLatin1String(Cyclora::kMosquittoBuildVersion)},
        {QStringLiteral("Phonon"), QStringLiteral(PHONON_VERSION_STR)},
    };
}

QString AboutCyclora::title()
{
    return tr("About Cyclora");
}

QString AboutCyclora::text()
{
    QString list;
    // Each name and version is escaped because the result is shown as rich text.
    for (const Library &library : libraries()) {
        const QString name = library.name.toHtmlEscaped();
        // An empty version gives just the name, as "<li>SQLite</li>"; otherwise the name, one
        // space and the version.
        list += QStringLiteral("<li>") +
                (library.version.isEmpty() ? name : name + QLatin1Char(' ') + library.version.toHtmlEscaped()) +
                QStringLiteral("</li>");
    }
    const QString version = QLatin1String(Cyclora::kVersionText);
    // Only the wording is passed through tr(); the HTML tags, the version text and the licence
    // identifier are inserted untranslated, and the library list closes the text.
    return QStringLiteral("<h3>") + tr("Cyclora %1").arg(version) + QStringLiteral("</h3><p>") +
           tr("A desktop controller for small PCR thermal cyclers on USB, with simulated machines to try it out.") +
           QStringLiteral("</p><p>") +
           tr("Licence: GNU General Public License, version 3 or later (%1).").arg(QLatin1String(kLicence)) +
           QStringLiteral("</p><p>") + tr("Built with:") + QStringLiteral("</p><ul>") + list + QStringLiteral("</ul>");
}
