// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QCoreApplication>
#include <QString>
#include <QVector>

// What Help > About Cyclora tells: the program's version, its licence and the
// libraries it is built on, each with the version the build used where known.
class AboutCyclora
{
    Q_DECLARE_TR_FUNCTIONS(AboutCyclora)

public:
    static constexpr char kLicence[] = "GPL-3.0-or-later";

    struct Library
    {
        QString name;
        QString version; // empty when the build could not tell
    };
    static QVector<Library> libraries();

    static QString title();
    // Rich text for the About box.
    static QString text();
};
