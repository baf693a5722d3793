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
    // The kinds of file the program reads and writes. Each remembers the folder
    // the user last chose one in (kept in the settings), and its dialogs open
    // there the next time, also after a restart.
    enum class Kind
    {
        Library,
        Data,
        Protocol
    };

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
    // The same for a kind of file: the start path's folder gives way to the
    // kind's last folder while that folder exists (a proposed name is kept),
    // and the folder of the file chosen becomes the kind's last folder.
    static QString saveFileName(Kind kind, QWidget *parent, const QString &caption, const QString &startPath,
                                const QString &filter, const QString &defaultSuffix);
    static QString openFileName(Kind kind, QWidget *parent, const QString &caption, const QString &startPath,
                                const QString &filter);
    // The folder last chosen for this kind; empty when none is known.
    static QString lastFolder(Kind kind);

    // Seam for tests: the next dialog returns this name (empty: cancelled).
    static void setNextAnswer(const QString &fileName);
    static bool hasPendingAnswer();
    static Request lastRequest();
};
