// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QString>

class QWidget;

// The save and open dialogs of the main window and the run history. Tests
// answer them through a seam instead of a person: a queued answer is returned
// without showing anything, and the request that would have been shown is kept
// for inspection.
class FileChooser
{
public:
    struct Request
    {
        bool save = false;
        QString caption;
        QString startPath; // a folder, or a proposed file name
        QString filter;
    };

    // An empty result means the user cancelled. A name typed without a suffix
    // gets the default suffix, as the filter promises.
    static QString saveFileName(QWidget *parent, const QString &caption, const QString &startPath,
                                const QString &filter, const QString &defaultSuffix);
    static QString openFileName(QWidget *parent, const QString &caption, const QString &startPath,
                                const QString &filter);

    // Seam for tests: the next dialog returns this name (empty: cancelled).
    static void setNextAnswer(const QString &fileName);
    static bool hasPendingAnswer();
    static Request lastRequest();
};
