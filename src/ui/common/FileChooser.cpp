// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/common/FileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>

namespace {

// One process-wide seam is shared by every dialog: at most one queued answer, and the latest
// request.
struct Seam
{
    bool answerPending = false;
    QString answer;
    FileChooser::Request lastRequest;
};

Seam &seam()
{
    static Seam instance;
    return instance;
}

QString ask(QWidget *parent, const FileChooser::Request &request, const QString &defaultSuffix)
{
    // The request is recorded before the seam answers, so tests can inspect it even when no dialog
    // is shown.
    seam().lastRequest = request;
    if (seam().answerPending) {
        // A queued answer is used once; the next call shows a real dialog again.
        seam().answerPending = false;
        return seam().answer;
    }

    // The dialog is parented to the window, which a session end may close while
    // the dialog runs; a guarded pointer notices that.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, request.caption, request.startPath, request.filter);
    dialog->setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Save accepts names that do not exist yet; open accepts only existing files.
    dialog->setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(defaultSuffix);
    QString chosen;
    // The guard is tested after exec returns, since the dialog may have been deleted with its
    // window meanwhile. An acceptance with no selection gives an empty name.
    if (dialog->exec() == QDialog::Accepted && dialog)
        chosen = dialog->selectedFiles().value(0);
    // Deleting the null pointer left by an already deleted dialog does nothing.
    delete dialog;
    return chosen;
}

QString lastFolderKey(FileChooser::Kind kind)
{
    switch (kind) {
    case FileChooser::Kind::Library:
        return QStringLiteral("lastFolder/library");
    case FileChooser::Kind::Data:
        return QStringLiteral("lastFolder/data");
    case FileChooser::Kind::Protocol:
        return QStringLiteral("lastFolder/protocol");
    }
    // Reached only for a value outside the listed kinds; the key is then empty.
    return QString();
}

// A start path is a folder or a proposed file name (bare, or with a folder).
QString rememberedStart(FileChooser::Kind kind, const QString &startPath)
{
    // lastFolder() is already empty when the remembered folder no longer exists, and the start
    // path is then used as given.
    QString folder = FileChooser::lastFolder(kind);
    if (folder.isEmpty())
        return startPath;
    const QFileInfo start(startPath);
    // For example, with last folder /home/u/runs, the start path plate.cyc becomes
    // /home/u/runs/plate.cyc, and an existing folder such as /tmp becomes /home/u/runs.
    if (startPath.isEmpty() || start.isDir())
        return folder;
    return QDir(folder).filePath(start.fileName());
}

void remember(FileChooser::Kind kind, const QString &chosen)
{
    // A cancel, which is an empty name, leaves the remembered folder unchanged.
    if (!chosen.isEmpty())
        QSettings().setValue(lastFolderKey(kind), QFileInfo(chosen).absolutePath());
}

} // namespace

QString FileChooser::saveFileName(Kind kind, QWidget *parent, const QString &caption, const QString &startPath,
                                  const QString &filter, const QString &defaultSuffix)
{
    // The kind overloads go through the plain ones, so the test seam answers them too.
    QString chosen = saveFileName(parent, caption, rememberedStart(kind, startPath), filter, defaultSuffix);
    remember(kind, chosen);
    return chosen;
}

QString FileChooser::openFileName(Kind kind, QWidget *parent, const QString &caption, const QString &startPath,
                                  const QString &filter)
{
    QString chosen = openFileName(parent, caption, rememberedStart(kind, startPath), filter);
    remember(kind, chosen);
    return chosen;
}

QString FileChooser::lastFolder(Kind kind)
{
    const QString folder = QSettings().value(lastFolderKey(kind)).toString();
    // A stored folder that has since been removed reads as empty.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

QString FileChooser::saveFileName(QWidget *parent, const QString &caption, const QString &startPath,
                                  const QString &filter, const QString &defaultSuffix)
{
    // Aggregate order: save, caption, startPath, filter.
    return ask(parent, Request{true, caption, startPath, filter}, defaultSuffix);
}

QString FileChooser::openFileName(QWidget *parent, const QString &caption, const QString &startPath,
                                  const QString &filter)
{
    return ask(parent, Request{false, caption, startPath, filter}, QString());
}

void FileChooser::setNextAnswer(const QString &fileName)
{
    // A second call before any dialog replaces the first answer; only one is queued.
    seam().answerPending = true;
    seam().answer = fileName;
}

bool FileChooser::hasPendingAnswer()
{
    return seam().answerPending;
}

FileChooser::Request FileChooser::lastRequest()
{
    return seam().lastRequest;
}
