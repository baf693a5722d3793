// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/library/SaveProtocolNamePopup.h"

#include "library/LibraryLogging.h"
#include "library/TavroProgramModel.h"
#include "protocol/TextConversion.h"

#include "ui_SaveProtocolNamePopup.h"

#include <QLabel>
#include <QMessageBox>

#include <deque>

namespace {

// The dialog offers the same limit the library enforces.
constexpr int kMaxNameLength = TavroProgramModel::kMaxNameLength;

// This is how many blanks dialogStyleSheet puts between its style rules.
constexpr int kStyleRuleSeparatorBlanks = 24;

// The queue is a function-local static, built on first use and shared by every dialog in the
// process, so answers queued by one test stay until they are used or cleared.
std::deque<SaveProtocolNamePopup::Answer> &queuedAnswers()
{
    static std::deque<SaveProtocolNamePopup::Answer> answers;
    return answers;
}

// The "Name too long." box has a queue of its own, so answers meant for the dialog and for the box
// never take each other's place.
std::deque<SaveProtocolNamePopup::NoticeAnswer> &queuedNoticeAnswers()
{
    static std::deque<SaveProtocolNamePopup::NoticeAnswer> answers;
    return answers;
}

// Each rule is scoped to an object name from the form (SaveProtocolNamePopup, CancelButton,
// RenameButton), so renaming one of those objects on the form drops its picture.
QString dialogStyleSheet()
{
    const QStringList rules = {
        QStringLiteral("QWidget#SaveProtocolNamePopup{background-image: url(:/Resources/app-bg.png) }"),
        QStringLiteral("QLabel{color: white;  font-family: 'Arial'; font: bold; font-size: 12px}"),
        QStringLiteral(
            "QPushButton#CancelButton{background-image: url(:/Resources/cancel-up.png); border-style:none }"),
        QStringLiteral(
            "QPushButton#CancelButton:pressed{background-image: url(:/Resources/cancel-down.png); border-style:none}"),
        QStringLiteral(
            "QPushButton#RenameButton{background-image: url(:/Resources/rename-up.png); border-style:none }"),
        QStringLiteral(
            "QPushButton#RenameButton:pressed{background-image: url(:/Resources/rename-down.png); border-style:none }"),
    };
    return rules.join(QString(kStyleRuleSeparatorBlanks, QLatin1Char(' ')));
}

} // namespace

// The same limit applies to typing and to setText in proposeName.
SaveProtocolNamePopup::SaveProtocolNamePopup(QWidget *parent) : QDialog(parent), m_ui(new Ui::SaveProtocolNamePopup)
{
    m_ui->setupUi(this);
    m_ui->lineEdit->setMaxLength(kMaxNameLength);
    // The note is plain text so that the stored name shows exactly as it is. It sits right below
    // the line edit, at the edit's layout index plus one.
    m_storedNote = new QLabel(this);
    m_storedNote->setObjectName(QStringLiteral("storedNameNote"));
    m_storedNote->setWordWrap(true);
    m_storedNote->setTextFormat(Qt::PlainText);
    m_storedNote->hide();
    m_ui->verticalLayout->insertWidget(m_ui->verticalLayout->indexOf(m_ui->lineEdit) + 1, m_storedNote);
    // The note follows every change of the text, including the setText made by proposeName.
    connect(m_ui->lineEdit, &QLineEdit::textChanged, this, &SaveProtocolNamePopup::showStoredName);
    setWindowTitle(tr("Protocol already exists"));
    setStyleSheet(dialogStyleSheet());
}

SaveProtocolNamePopup::~SaveProtocolNamePopup() = default;

// The length is checked on the whole proposal, before setText cuts it to the limit. For example, a
// name already at the limit grows by the seven characters of the English " (copy)", so the notice
// shows and the line edit keeps only the first kMaxNameLength characters, which drops the suffix.
void SaveProtocolNamePopup::proposeName(const QString &name)
{
    const QString proposal = copyName(name);
    qCDebug(lcLibrary) << "Word length: " << proposal.length();
    if (proposal.length() > kMaxNameLength)
        showNameTooLong();
    // The line edit keeps only as much as its limit allows.
    m_ui->lineEdit->setText(proposal);
}

QString SaveProtocolNamePopup::copyName(const QString &name)
{
    // An unnamed protocol's copy is named by the word alone, without a leading space.
    return name.isEmpty() ? tr("(copy)") : tr("%1 (copy)").arg(name);
}

QString SaveProtocolNamePopup::chosenName() const
{
    return m_ui->lineEdit->text();
}

// The answer is moved out and popped before it runs, so an answer that queues more or opens
// another dialog sees the rest of the queue. The result is preset to Rejected; only an answer that
// makes the dialog accept changes it.
int SaveProtocolNamePopup::exec()
{
    std::deque<Answer> &answers = queuedAnswers();
    if (answers.empty())
        return QDialog::exec();
    const Answer answer = std::move(answers.front());
    answers.pop_front();
    setResult(Rejected);
    answer(*this);
    return result();
}

void SaveProtocolNamePopup::queueAnswer(Answer answer)
{
    queuedAnswers().push_back(std::move(answer));
}

void SaveProtocolNamePopup::queueNoticeAnswer(NoticeAnswer answer)
{
    queuedNoticeAnswers().push_back(std::move(answer));
}

int SaveProtocolNamePopup::pendingAnswers()
{
    return static_cast<int>(queuedAnswers().size());
}

int SaveProtocolNamePopup::pendingNoticeAnswers()
{
    return static_cast<int>(queuedNoticeAnswers().size());
}

// Both queues are emptied together.
void SaveProtocolNamePopup::clearAnswers()
{
    queuedAnswers().clear();
    queuedNoticeAnswers().clear();
}

void SaveProtocolNamePopup::on_RenameButton_clicked()
{
    accept();
}

void SaveProtocolNamePopup::on_CancelButton_clicked()
{
    reject();
}

// When the stored form equals the typed name and the note is already hidden, nothing is done,
// which spares an adjustSize on each keystroke.
void SaveProtocolNamePopup::showStoredName(const QString &name)
{
    const QString stored = TextConversion::storedText(name);
    const bool changes = stored != name;
    if (!changes && m_storedNote->isHidden())
        return;
    m_storedNote->setVisible(changes);
    if (changes)
        m_storedNote->setText(tr("A machine holds names in Latin-1 characters only; this name will be stored as "
                                 "\"%1\".")
                                  .arg(stored));
    // The note takes lines of its own; the dialog grows to show them, and
    // shrinks back once the name fits.
    adjustSize();
}

// A queued notice answer gets the prepared box without it ever being shown, and whatever the
// answer leaves in it is ignored.
void SaveProtocolNamePopup::showNameTooLong()
{
    QMessageBox box(QMessageBox::Information, tr("Name too long."),
                    tr("<font color='black'>Name is too long. Please enter a shorter name.</font>"), QMessageBox::Ok,
                    this);
    std::deque<NoticeAnswer> &answers = queuedNoticeAnswers();
    if (answers.empty()) {
        box.exec();
        return;
    }
    const NoticeAnswer answer = std::move(answers.front());
    answers.pop_front();
    answer(box);
}
