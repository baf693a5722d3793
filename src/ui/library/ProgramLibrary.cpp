// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/library/ProgramLibrary.h"

#include "library/LibraryLogging.h"
#include "library/TavroProgramModel.h"
#include "ui/common/AlertMessageBox.h"
#include "ui/library/PushButtonDelegate.h"
#include "ui/library/SaveProtocolNamePopup.h"

#include "ui_ProgramLibrary.h"

#include <QAction>
#include <QSortFilterProxyModel>

#include <deque>

namespace {

// The PCR form needs the wide frame; the ramp and heat-block forms fit a narrow one.
constexpr int kPcrFrameWidth = 600;
// The minimum height is only ever set with the PCR width; switching to the narrow frame keeps
// whatever minimum height was set before.
constexpr int kPcrFrameMinimumHeight = 450;
constexpr int kNarrowFrameWidth = 360;

// The number of blanks that joins the list's style rules to one another.
constexpr int kListRuleSeparatorBlanks = 31;

QString pushButtonStyle(const QString &image)
{
    return QStringLiteral("QPushButton:pressed {background-image: url(:/Resources/%1-down.png); border-style: none;} "
                          "QPushButton{background-image: url(:/Resources/%1-up.png); border-style: none;}")
        .arg(image);
}

QString toolButtonStyle(const QString &image)
{
    return QStringLiteral("QToolButton:pressed {background-image: url(:/Resources/%1-down.png); border-style: none;} "
                          "QToolButton{background-image: url(:/Resources/%1-up.png); border-style: none;}")
        .arg(image);
}

QString listStyleSheet()
{
    const QStringList rules = {
        QStringLiteral("QWidget#programList {background-color: #5e5e5d; border:1px solid black;}"),
        QStringLiteral("#programList::item{color: white; font-size: 12px; font-family: 'Arial'; height: 20; }"),
        QStringLiteral("#programList::item:selected{ background-color: #737372; border-style: none;}"),
        QStringLiteral("#programList::item:hover{ border: 1px solid #868685;}"),
    };
    // The rules are joined by 31 blanks, and one more blank follows the last rule.
    return rules.join(QString(kListRuleSeparatorBlanks, QLatin1Char(' '))) + QLatin1Char(' ');
}

// A single queue shared by every ProgramLibrary, kept in a function-local static; each queued
// answer stands in for one delete confirmation, taken in the order queued.
std::deque<ProgramLibrary::DeleteAnswer> &queuedDeleteAnswers()
{
    static std::deque<ProgramLibrary::DeleteAnswer> answers;
    return answers;
}

} // namespace

ProgramLibrary::ProgramLibrary(QWidget *parent) : QWidget(parent), m_ui(new Ui::ProgramLibraryLayout)
{
    m_ui->setupUi(this);
    m_ui->programList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_namePopup = new SaveProtocolNamePopup(this);
    // The editor starts out editable, so the protocol shown can be changed and then saved.
    m_ui->programEditor->setEditable(true);

    connect(m_ui->programList, &RowSelectionTable::currentRowChanged, this, &ProgramLibrary::rowChanged);
    connect(m_ui->saveButton, &QToolButton::released, this, &ProgramLibrary::saveProgram);
    connect(m_ui->cancelButton, &QToolButton::released, this, &ProgramLibrary::cancelEdit);
    connect(m_ui->addProgram, &QPushButton::released, this, &ProgramLibrary::addProgram);
    connect(m_ui->removeProgram, &QPushButton::released, this, &ProgramLibrary::removeProgram);
    // Ctrl+S saves the protocol being edited, while the library shows.
    auto *saveAction = new QAction(this);
    saveAction->setObjectName(QStringLiteral("saveProtocol"));
    saveAction->setShortcut(QKeySequence::Save);
    addAction(saveAction);
    connect(saveAction, &QAction::triggered, this, &ProgramLibrary::saveProgram);

    // Pressing a button in the upload column and double-clicking a row both go to uploadProgram,
    // which saves before it uploads.
    auto *uploadButtons = new PushButtonDelegate(m_ui->programList);
    connect(uploadButtons, &PushButtonDelegate::pressed, this, QOverload<>::of(&ProgramLibrary::uploadProgram));
    connect(m_ui->programEditor, &ProgrammingWidget::indexChanged, this, &ProgramLibrary::changeWidthOfFrame);
    // The delegate draws the upload column, which setModel then hides in the list.
    m_ui->programList->setItemDelegateForColumn(TavroProgramModel::UploadColumn, uploadButtons);
    connect(m_ui->programList, &QAbstractItemView::doubleClicked, this,
            QOverload<>::of(&ProgramLibrary::uploadProgram));

    // The frame starts at the PCR size; changeWidthOfFrame adjusts it whenever the editor changes
    // form.
    m_ui->frame->setFixedWidth(kPcrFrameWidth);
    m_ui->frame->setMinimumHeight(kPcrFrameMinimumHeight);

    m_ui->addProgram->setStyleSheet(pushButtonStyle(QStringLiteral("new-protocol")));
    m_ui->makeCopyButton->setStyleSheet(pushButtonStyle(QStringLiteral("make-copy")));
    m_ui->removeProgram->setStyleSheet(pushButtonStyle(QStringLiteral("delete")));
    m_ui->saveButton->setStyleSheet(toolButtonStyle(QStringLiteral("save")));
    m_ui->cancelButton->setStyleSheet(toolButtonStyle(QStringLiteral("cancel")));
    m_ui->programList->setStyleSheet(listStyleSheet());
    m_ui->frame->setStyleSheet(QStringLiteral("QFrame#frame{background-color: #737372; border-radius: 10px}"));
    m_ui->programList->setFocusPolicy(Qt::NoFocus);
}

ProgramLibrary::~ProgramLibrary() = default;

// The old model is cut loose first: every connection from it to this widget is dropped, the list
// gets no model, and the proxy built for it is deleted.
void ProgramLibrary::setModel(TavroProgramModel *model)
{
    if (m_model) {
        disconnect(m_model, nullptr, this, nullptr);
        m_ui->programList->setModel(nullptr);
        delete m_proxy;
        m_proxy = nullptr;
    }
    m_model = model;
    // A null model leaves the list without a model, and the methods that check m_model then do
    // nothing.
    if (!m_model)
        return;

    // The list shows the model through a proxy sorted without regard to case, and with dynamic
    // sorting it sorts again whenever the model changes; view rows and model rows therefore
    // differ, which is why selectedRow maps back to the model and viewRowOfName searches the view.
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setDynamicSortFilter(true);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_ui->programList->setModel(m_proxy);
    m_ui->programList->hideColumn(TavroProgramModel::UploadColumn);
    // The model reads the answer back as soon as the signal returns, so the
    // connection must be direct; both live on the GUI thread.
    connect(m_model, &TavroProgramModel::duplicateProgram, this, &ProgramLibrary::duplicateProgramNameAlert);

    // An empty library shows the default protocol in the editor; otherwise the first row of the
    // list is selected.
    if (m_model->count() == 0)
        m_ui->programEditor->loadProgram(TavroProgram::defaultProgram());
    else
        m_ui->programList->selectRow(0);
}

// Only the duplicate-name prompt is disconnected; every other connection to the model stays in
// place.
void ProgramLibrary::stopAskingForNames()
{
    if (m_model)
        disconnect(m_model, &TavroProgramModel::duplicateProgram, this, &ProgramLibrary::duplicateProgramNameAlert);
}

// The row given is ignored; the selection is read again and mapped to the model's row.
void ProgramLibrary::rowChanged(int)
{
    qCDebug(lcLibrary) << "ProgramLibrary::rowChanged";
    const int row = selectedRow();
    if (row >= 0)
        m_ui->programEditor->loadProgram(m_model->programAt(row));
}

void ProgramLibrary::saveProgram()
{
    qCDebug(lcLibrary) << "ProgramLibrary::saveProgram";
    if (!m_model)
        return;
    TavroProgram program = m_ui->programEditor->program();
    const int row = selectedRow();
    // The view row is read for the debug output only.
    const int viewRow = m_ui->programList->selectedViewRow();
    qCDebug(lcLibrary) << "Current select" << viewRow;

    // With nothing selected the edited protocol is appended and the first view row is selected;
    // otherwise it goes to the model at the selected row, and is then found again by name, since
    // sorting may have moved it.
    if (row < 0) {
        m_model->appendProgram(program, false);
        m_ui->programList->selectRow(0);
    } else {
        m_model->insertProgram(row, program, false);
        qCDebug(lcLibrary).noquote() << "Selected row name" << program.name();
        m_ui->programList->selectRow(viewRowOfName(program.name()));
    }
    m_ui->programList->setFocus();
}

void ProgramLibrary::cancelEdit()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // Throws away the editor's changes by loading the protocol as the model holds it.
    m_ui->programEditor->loadProgram(m_model->programAt(row));
    m_ui->programList->setFocus();
}

void ProgramLibrary::removeProgram()
{
    const int row = selectedRow();
    // The view row is read before the removal, while the selection still exists; the code below
    // uses it to pick the row to select next.
    const int viewRow = m_ui->programList->selectedViewRow();
    if (row < 0 || !confirmDeletion(m_model->programAt(row).name()))
        return;

    m_model->removeProgramAt(row);
    m_ui->programList->clearSelection();
    const int count = m_model->count();
    if (count == 0) {
        m_ui->programEditor->loadProgram(TavroProgram::defaultProgram());
        return;
    }
    // The row above the removed one; nothing when the first row went, unless
    // the removed record was the last one of the library.
    m_ui->programList->selectRow(row >= count ? count - 1 : viewRow - 1);
    m_ui->programList->setFocus();
}

bool ProgramLibrary::confirmDeletion(const QString &name)
{
    AlertMessageBox box;
    box.setWindowTitle(tr("Delete Protocol"));
    // Plain text: a protocol's name is the user's own, and may hold any character.
    box.setTextFormat(Qt::PlainText);
    box.setText(tr("Delete the protocol \"%1\" from the library?\nThis cannot be undone.").arg(name));
    box.addCancelButton();
    // A queued answer is used in place of showing the dialog: it is handed the box, and
    // wasConfirmed then reads whatever the answer did to it.
    std::deque<DeleteAnswer> &answers = queuedDeleteAnswers();
    if (answers.empty()) {
        box.exec();
    } else {
        // The answer leaves the queue before it runs, so an answer that queues another does not
        // run twice.
        const DeleteAnswer answer = std::move(answers.front());
        answers.pop_front();
        answer(box);
    }
    return box.wasConfirmed();
}

void ProgramLibrary::queueDeleteAnswer(DeleteAnswer answer)
{
    queuedDeleteAnswers().push_back(std::move(answer));
}

int ProgramLibrary::pendingDeleteAnswers()
{
    // The number of answers still waiting in the shared queue.
    return static_cast<int>(queuedDeleteAnswers().size());
}

void ProgramLibrary::clearDeleteAnswers()
{
    queuedDeleteAnswers().clear();
}

void ProgramLibrary::addProgram()
{
    qCDebug(lcLibrary) << "ProgramLibrary::addProgram";
    if (!m_model)
        return;
    TavroProgram program = TavroProgram::defaultProgram();
    // The name is stepped on until no protocol in the library has it, so a new protocol never
    // repeats a name.
    while (m_model->containsName(program))
        program.incrementName();
    m_model->appendProgram(program, false);
    // The new protocol is found by name, because the sorted view places it by name and not at the
    // end.
    m_ui->programList->selectRow(viewRowOfName(program.name()));
    m_ui->programList->setFocus();
}

void ProgramLibrary::uploadProgram()
{
    if (!m_model)
        return;
    // The protocol is saved first, so the upload carries the editor's changes; with nothing
    // selected the save appends it and selects a row, so selectedRow finds one.
    saveProgram();
    emit uploadProgram(m_model->programAt(selectedRow()));
}

void ProgramLibrary::loadSelectedProgram()
{
    const int row = selectedRow();
    // Loads the selected protocol into the editor again, as a change of row would.
    if (row >= 0)
        rowChanged(row);
}

// The name is an in-out parameter: the model offers the name that is taken and reads back the one
// left here.
void ProgramLibrary::duplicateProgramNameAlert(QString &name)
{
    qCDebug(lcLibrary).noquote() << "ProgramLibrary::duplicateProgramNameAlert" << name;
    m_namePopup->proposeName(name);
    if (m_namePopup->exec() == QDialog::Accepted) {
        // An accepted popup gives the user's chosen name.
        name = m_namePopup->chosenName();
        return;
    }
    // Saving over the selected protocol keeps its stored name; anywhere else
    // the name is still taken and the library asks again.
    const int row = selectedRow();
    if (row >= 0)
        name = m_model->programAt(row).name();
}

void ProgramLibrary::on_makeCopyButton_clicked()
{
    copyProgram();
}

void ProgramLibrary::changeWidthOfFrame(int index)
{
    // The PCR form gets the wide frame and its minimum height; every other form only gets the
    // narrow width.
    if (index == ProgrammingWidget::PcrProtocol) {
        m_ui->frame->setFixedWidth(kPcrFrameWidth);
        m_ui->frame->setMinimumHeight(kPcrFrameMinimumHeight);
    } else {
        m_ui->frame->setFixedWidth(kNarrowFrameWidth);
    }
}

// Returns the model row of the selection, or -1 when the list has no selection model, no proxy
// exists or no row is selected; the list allows only one row, so the first selected row is the
// one.
int ProgramLibrary::selectedRow() const
{
    const QItemSelectionModel *selection = m_ui->programList->selectionModel();
    if (!selection || !m_proxy)
        return -1;
    const QModelIndexList rows = selection->selectedRows(TavroProgramModel::NameColumn);
    if (rows.isEmpty())
        return -1;
    return m_proxy->mapToSource(rows.first()).row();
}

// Searches the view rows in order for an exact name match; when no name matches, or there is no
// proxy, it returns 0, the first row.
int ProgramLibrary::viewRowOfName(const QString &name) const
{
    if (!m_proxy)
        return 0;
    for (int viewRow = 0; viewRow < m_proxy->rowCount(); ++viewRow) {
        const QString shown = m_proxy->data(m_proxy->index(viewRow, TavroProgramModel::NameColumn)).toString();
        qCDebug(lcLibrary).noquote() << "Current name:" << shown;
        if (shown == name)
            return viewRow;
    }
    return 0;
}

void ProgramLibrary::copyProgram()
{
    qCDebug(lcLibrary) << "ProgramLibrary::copyProgram";
    if (!m_model)
        return;
    // The copy takes what the editor shows, edits not yet saved included, under the name that
    // copyName derives from it.
    TavroProgram program = m_ui->programEditor->program();
    program.setName(SaveProtocolNamePopup::copyName(program.name()));
    m_model->appendProgram(program, false);
    m_ui->programList->selectRow(viewRowOfName(program.name()));
}
