// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

// Answers the modal dialogs that the window opens (the machine choice, warning
// boxes, the name dialog), in the order they appear, the way a person would:
// each queued answer is given the dialog once it is the active modal widget.
// What each warning box said is kept for the test to check.
class ModalAnswers : public QObject
{
    Q_OBJECT

public:
    using Answer = std::function<void(QWidget *modal)>;

    ModalAnswers();

    void push(const Answer &answer) { m_answers.enqueue(answer); }
    int pending() const { return m_answers.size(); }
    // The dialogs answered so far, by class name, and the texts of the warnings.
    const QStringList &answeredClasses() const { return m_answeredClasses; }
    const QStringList &alertTexts() const { return m_alertTexts; }

    // Answers for the machine choice.
    static Answer chooseMachine(int row);
    // OK on the machine the dialog offered; the offered row is written to *offeredRow.
    static Answer acceptOffered(int *offeredRow);
    static Answer cancel();
    // Answer for a warning box: its OK button.
    static Answer confirm();

private:
    void answerActiveModal();

    QTimer m_poll;
    QQueue<Answer> m_answers;
    QPointer<QWidget> m_lastAnswered;
    QStringList m_answeredClasses;
    QStringList m_alertTexts;
};
