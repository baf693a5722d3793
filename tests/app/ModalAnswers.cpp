// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ModalAnswers.h"

#include "ui/library/RowSelectionTable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>

ModalAnswers::ModalAnswers()
{
    // Dialogs run their own event loops; this timer fires inside them.
    m_poll.setInterval(1);
    // Each tick looks at whatever modal dialog is active at that moment.
    connect(&m_poll, &QTimer::timeout, this, &ModalAnswers::answerActiveModal);
    m_poll.start();
}

void ModalAnswers::answerActiveModal()
{
    QWidget *modal = QApplication::activeModalWidget();
    // Nothing to do with no modal dialog, no queued answer, or a dialog that is not yet on screen.
    if (!modal || m_answers.isEmpty() || !modal->isVisible())
        return;
    if (modal == m_lastAnswered)
        return; // still closing after its answer
    // A QPointer becomes null when its dialog is deleted, so a new dialog created at the same
    // address still counts as new.
    m_lastAnswered = modal;
    m_answeredClasses << QString::fromLatin1(modal->metaObject()->className());
    if (auto *box = qobject_cast<QMessageBox *>(modal))
        m_alertTexts << box->text();
    // Dequeued before the answer runs, so a modal dialog that the answer itself opens takes the
    // next queued answer.
    const Answer answer = m_answers.dequeue();
    answer(modal);
}

ModalAnswers::Answer ModalAnswers::chooseMachine(int row)
{
    return [row](QWidget *modal) {
        auto *table = modal->findChild<RowSelectionTable *>(QStringLiteral("connectionsTable"));
        // Without the table only the accept is done.
        if (table)
            table->selectRow(row);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->accept();
    };
}

ModalAnswers::Answer ModalAnswers::acceptOffered(int *offeredRow)
{
    return [offeredRow](QWidget *modal) {
        auto *table = modal->findChild<RowSelectionTable *>(QStringLiteral("connectionsTable"));
        *offeredRow = table ? table->selectedViewRow() : -1;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->accept();
    };
}

ModalAnswers::Answer ModalAnswers::cancel()
{
    return [](QWidget *modal) {
        // A modal widget that is not a QDialog is left open.
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    };
}

ModalAnswers::Answer ModalAnswers::confirm()
{
    return [](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        // Clicking the box's OK button makes the box report OK as the button pressed; a dialog
        // without one is simply accepted.
        if (box && box->button(QMessageBox::Ok))
            box->button(QMessageBox::Ok)->click();
        else if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->accept();
    };
}
