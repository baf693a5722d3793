// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/common/FileChooser.h"

#include <QFileDialog>
#include <QPointer>

namespace {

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
    seam().lastRequest = request;
    if (seam().answerPending) {
        seam().answerPending = false;
        return seam().answer;
    }

    // The dialog is parented to the window, which a session end may close while
    // the dialog runs; a guarded pointer notices that.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, request.caption, request.startPath, request.filter);
    dialog->setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(defaultSuffix);
    QString chosen;
    if (dialog->exec() == QDialog::Accepted && dialog)
        chosen = dialog->selectedFiles().value(0);
    delete dialog;
    return chosen;
}

} // namespace

QString FileChooser::saveFileName(QWidget *parent, const QString &caption, const QString &startPath,
                                  const QString &filter, const QString &defaultSuffix)
{
    return ask(parent, Request{true, caption, startPath, filter}, defaultSuffix);
}

QString FileChooser::openFileName(QWidget *parent, const QString &caption, const QString &startPath,
                                  const QString &filter)
{
    return ask(parent, Request{false, caption, startPath, filter}, QString());
}

void FileChooser::setNextAnswer(const QString &fileName)
{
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
