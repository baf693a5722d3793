// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

// The form's on_<object>_<signal> slots are connected by name when the form is
// set up: that is how this class's form is meant to work, and its slots keep
// those names. clazy:excludeall=connect-by-name

#include <QDialog>
#include <QScopedPointer>

#include <functional>

class QLabel;
class QMessageBox;

namespace Ui {
class SaveProtocolNamePopup;
}

// The small modal dialog in which the user gives a protocol another name when
// the library will not store it under its own: taken, empty or too long.
class SaveProtocolNamePopup : public QDialog
{
    Q_OBJECT

public:
    explicit SaveProtocolNamePopup(QWidget *parent = nullptr);
    ~SaveProtocolNamePopup() override;

    // Prepares the next run: proposes the name with " (copy)" appended, telling
    // the user first when that proposal is too long to keep whole.
    void proposeName(const QString &name);
    QString chosenName() const;
    // The name of a copy: the name with " (copy)" appended, in the user's language.
    static QString copyName(const QString &name);

    int exec() override;

    // Seams that let tests answer without a person. A queued answer is used,
    // first in first out, instead of showing the dialog (or the "Name too
    // long." box) on screen: it gets the prepared dialog (or box) and acts as
    // the user would, for example by typing into the line edit and clicking
    // RenameButton. The dialog's result is what the answer left; an answer that
    // clicks nothing closes the dialog.
    using Answer = std::function<void(SaveProtocolNamePopup &dialog)>;
    using NoticeAnswer = std::function<void(QMessageBox &box)>;
    static void queueAnswer(Answer answer);
    static void queueNoticeAnswer(NoticeAnswer answer);
    static int pendingAnswers();
    static int pendingNoticeAnswers();
    static void clearAnswers();

private slots:
    void on_RenameButton_clicked();
    void on_CancelButton_clicked();

private:
    void showNameTooLong();
    // Says, as the name is typed, how a machine will hold it when it cannot
    // hold every character.
    void showStoredName(const QString &name);

    QScopedPointer<Ui::SaveProtocolNamePopup> m_ui;
    QLabel *m_storedNote = nullptr;
};
