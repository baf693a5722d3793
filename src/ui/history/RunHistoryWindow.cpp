// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/history/RunHistoryWindow.h"

#include "library/ProgramExporter.h"
#include "library/TavroProgramModel.h"
#include "record/DataLogWriter.h"
#include "record/RunHistoryModel.h"
#include "ui/common/AlertMessageBox.h"
#include "ui/common/FileChooser.h"
#include "ui/common/WindowPlacement.h"
#include "ui/history/HistoryLogging.h"
#include "ui/history/RunOutcomeDelegate.h"
#include "ui/history/RunPlot.h"
#include "ui/history/RunPreviewDelegate.h"
#include "ui/library/RowSelectionTable.h"

#include <QAction>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

constexpr QSize kWindowSize(960, 720);
// Width 0 means expandedTo only raises a button's height to 30 and leaves its picture's width
// alone.
constexpr QSize kButtonHeight(0, 30);
constexpr int kListMinimumHeight = 160;
constexpr int kPlotMinimumHeight = 240;
// Start time in proposed data file names, to the minute: year, month and day, a dash, then hour
// and minute.
const char kStartStampFormat[] = "yyyyMMdd-HHmm";
// Default suffixes handed to the file chooser for data and protocol exports.
const char kDataSuffix[] = "csv";
const char kLibrarySuffix[] = "plf";
// The settings group that keeps the window's size and column widths.
const char kPlacementName[] = "runHistory";

// Pairs a model column with the pixel width it starts at, before any saved widths are restored.
struct ColumnWidth
{
    int column;
    int width;
};

// The preview column takes the width its delegate draws at, so the two stay in step.
constexpr ColumnWidth kColumnWidths[] = {
    {RunHistoryModel::MachineColumn, 150}, {RunHistoryModel::ProtocolColumn, 190},
    {RunHistoryModel::StartColumn, 130},   {RunHistoryModel::DurationColumn, 225},
    {RunHistoryModel::OutcomeColumn, 130}, {RunHistoryModel::PreviewColumn, RunPreviewDelegate::kWidth},
};

// The selectors name objects by the names the constructor gives them; renaming either side drops
// the styling.
QString windowStyleSheet()
{
    return QStringList{
        QStringLiteral("QWidget#RunHistoryWindow {background-image: url(:/Resources/app-bg.png)}"),
        QStringLiteral("QFrame#historyFrame {border-image: url(:/Resources/tab-bg.png); border-width:4px;}"),
        QStringLiteral("QFrame#plotFrame {border-image: url(:/Resources/inner-tabs-bg.png);}"),
        QStringLiteral("QSplitter::handle {background-color: #3c3c3c;}"),
    }
        .join(QLatin1Char(' '));
}

// The list as the library's protocol list looks.
QString listStyleSheet()
{
    return QStringList{
        QStringLiteral("QWidget#runList {background-color: #5e5e5d; border:1px solid black;}"),
        QStringLiteral("#runList::item{color: white; font-size: 12px; font-family: 'Arial'; height: 20; }"),
        QStringLiteral("#runList::item:selected{ background-color: #737372; border-style: none;}"),
        QStringLiteral("#runList::item:hover{ border: 1px solid #868685;}"),
    }
        .join(QLatin1Char(' '));
}

// Each %1 takes the same image name. For example, "delete" gives delete-up.png at rest, and
// delete-down.png both when pressed and when disabled.
QString buttonStyleSheet(const QString &image)
{
    return QStringLiteral("QPushButton{background-image: url(:/Resources/%1-up.png); border-style:none } "
                          "QPushButton:pressed{background-image: url(:/Resources/%1-down.png); border-style:none } "
                          "QPushButton:disabled{background-image: url(:/Resources/%1-down.png); border-style:none }")
        .arg(image);
}

// A machine and a protocol choose their own names; neither may turn a proposed file name into a path elsewhere.
QString fileNamePart(const QString &text)
{
    // Only path separators are replaced, so "Bench/2" becomes "Bench-2" and every other character
    // is kept.
    QString part = text;
    part.replace(QLatin1Char('/'), QLatin1Char('-'));
    part.replace(QLatin1Char('\\'), QLatin1Char('-'));
    return part;
}

QString alertText(const QString &body)
{
    // The box shows rich text, so callers escape any text that comes from the database, a file or
    // the system before passing it here.
    return QStringLiteral("<br><br>") + body + QStringLiteral("<br>");
}

// Asks before something that cannot be undone; true when the user confirmed.
bool confirm(const QString &text)
{
    // Escape is tied to Cancel, so dismissing the box that way counts as not confirmed.
    AlertMessageBox box;
    box.setText(alertText(text));
    box.addCancelButton();
    box.setEscapeButton(box.button(QMessageBox::Cancel));
    box.exec();
    return box.wasConfirmed();
}

void warn(const QString &text)
{
    // No Cancel button is added; the call just waits until the box is closed.
    AlertMessageBox box;
    box.setText(alertText(text));
    box.exec();
}

} // namespace

// Builds the list, plot and buttons and wires them to the model, then opens the database. The
// model and signals are set up first so that the refresh below fills the list and updates the
// buttons.
RunHistoryWindow::RunHistoryWindow(const QString &databasePath, QWidget *parent)
    : QWidget(parent, Qt::Window), m_database(databasePath)
{
    setObjectName(QStringLiteral("RunHistoryWindow"));
    // Without this attribute, a plain QWidget ignores the style sheet's background image.
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(tr("Run History"));
    resize(kWindowSize);
    // Ctrl+W and Escape close the window, as they close other desktop programs' secondary windows.
    auto *closeAction = new QAction(this);
    closeAction->setObjectName(QStringLiteral("closeHistory"));
    closeAction->setShortcuts({QKeySequence(QStringLiteral("Ctrl+W")), QKeySequence(Qt::Key_Escape)});
    addAction(closeAction);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("historyFrame"));
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(frame);

    m_list = new RowSelectionTable;
    m_list->setObjectName(QStringLiteral("runList"));
    // The history's order is the model's, newest first; it reads no more than the rows in view.
    m_list->setSortingEnabled(false);
    m_list->header()->setSortIndicatorShown(false);
    m_list->setUniformRowHeights(true);
    // Several runs can be selected at once, and deleting and closing act on them together.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setStyleSheet(listStyleSheet());
    m_list->setMinimumHeight(kListMinimumHeight);
    m_list->setItemDelegateForColumn(RunHistoryModel::PreviewColumn, new RunPreviewDelegate(m_list));
    m_list->setItemDelegateForColumn(RunHistoryModel::OutcomeColumn, new RunOutcomeDelegate(m_list));

    m_model = new RunHistoryModel(&m_database, this);
    m_list->setModel(m_model);
    // Default widths are applied first; the restore below then overrides them with any widths
    // saved by rememberPlacement.
    for (const ColumnWidth &column : kColumnWidths)
        m_list->header()->resizeSection(column.column, column.width);
    m_list->header()->setStretchLastSection(false);
    // The protocol column, not the last one, takes spare width as the window grows.
    m_list->header()->setSectionResizeMode(RunHistoryModel::ProtocolColumn, QHeaderView::Stretch);
    WindowPlacement::restoreSize(this, QLatin1String(kPlacementName));
    WindowPlacement::restoreColumnWidths(m_list->header(), QLatin1String(kPlacementName));

    auto *plotFrame = new QFrame;
    plotFrame->setObjectName(QStringLiteral("plotFrame"));
    m_plot = new RunPlot(plotFrame);
    m_plot->setObjectName(QStringLiteral("runPlot"));
    m_plot->setMinimumHeight(kPlotMinimumHeight);
    auto *plotLayout = new QVBoxLayout(plotFrame);
    plotLayout->addWidget(m_plot);

    auto *splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(m_list);
    splitter->addWidget(plotFrame);
    // With collapsing off, the list and plot keep their minimum heights of 160 and 240. The
    // stretch factor hands extra height to the plot frame at index 1.
    splitter->setChildrenCollapsible(false);
    splitter->setStretchFactor(1, 1);

    m_exportDataButton = makeButton(QStringLiteral("exportDataButton"), QStringLiteral("export-csv"), tr("Export CSV"),
                                    tr("Save the run's temperatures as a comma-separated file"));
    m_exportProtocolButton = makeButton(QStringLiteral("exportProtocolButton"), QStringLiteral("export-protocol"),
                                        tr("Export Protocol"), tr("Save the run's protocol as a library file"));
    m_addToLibraryButton = makeButton(QStringLiteral("addToLibraryButton"), QStringLiteral("add-to-library"),
                                      tr("Add to Library"), tr("Add the run's protocol to the library"));
    m_deleteButton = makeButton(QStringLiteral("deleteButton"), QStringLiteral("delete"), tr("Delete"),
                                tr("Delete the selected runs from the history"));
    m_list->setAccessibleName(tr("Runs"));
    m_closeRunAction = new QAction(tr("Close Run"), this);
    m_closeRunAction->setObjectName(QStringLiteral("closeRunAction"));
    m_closeRunAction->setToolTip(tr("End the selected runs that no machine is recording now, as interrupted"));
    m_list->addAction(m_closeRunAction);
    // A right-click on the list shows its actions as a menu, Close Run among them.
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_closeRunAction, &QAction::triggered, this, &RunHistoryWindow::closeRuns);
    connect(m_exportDataButton, &QPushButton::clicked, this, &RunHistoryWindow::exportData);
    connect(m_exportProtocolButton, &QPushButton::clicked, this, &RunHistoryWindow::exportProtocol);
    connect(m_addToLibraryButton, &QPushButton::clicked, this, &RunHistoryWindow::addToLibrary);
    connect(m_deleteButton, &QPushButton::clicked, this, &RunHistoryWindow::deleteRuns);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_exportDataButton);
    buttons->addWidget(m_exportProtocolButton);
    buttons->addWidget(m_addToLibraryButton);
    buttons->addStretch();
    buttons->addWidget(m_deleteButton);

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);

    auto *inner = new QVBoxLayout(frame);
    inner->addWidget(splitter, 1);
    inner->addLayout(buttons);
    inner->addWidget(m_status);

    setStyleSheet(windowStyleSheet());

    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RunHistoryWindow::selectionChanged);
    // A reset can drop the selection, so the buttons are checked again.
    connect(m_model, &QAbstractItemModel::modelReset, this, &RunHistoryWindow::updateButtons);
    // These are answers to the reread that showRun asks for. An answer for a run no longer shown
    // is dropped, so it cannot paint over the current plot.
    connect(m_model, &RunHistoryModel::stretchesKnown, this,
            [this](qint64 runId, const QVector<RunStretch> &stretches) {
                if (runId == m_shownRunId)
                    m_plot->setStretches(stretches);
            });
    // The timer is single-shot, so a burst of runRecorded calls yields one redraw per interval.
    m_redraw.setSingleShot(true);
    m_redraw.setInterval(kRedrawIntervalMs);
    connect(&m_redraw, &QTimer::timeout, this, [this] { showRun(m_shownRunId); });

    // The reason for the failed writable open is saved before openReadOnly is called, because that
    // call's own failure may replace errorText.
    if (!m_database.open(RunDatabase::Recovery::LeaveUnreadableAlone)) {
        const QString whyNotWritten = m_database.errorText();
        if (m_database.openReadOnly()) {
            m_readOnlyNote = tr("The run history %1 can be read but not written, because %2. The runs below are "
                                "shown read-only, and nothing new is recorded in it until it can be written again.")
                                 .arg(QDir::toNativeSeparators(databasePath), whyNotWritten);
            // The note is kept so that showRecordingProblem can repeat it above later messages.
            say(m_readOnlyNote);
        } else {
            say(tr("The run history cannot be read, because %1.").arg(m_database.errorText()));
        }
    }
    // The model lists newest first, so selecting row 0 picks the latest run, and selectionChanged
    // then puts it on the plot.
    refresh();
    if (m_model->rowCount() > 0)
        m_list->selectRow(0);
    updateButtons();
}

RunHistoryWindow::~RunHistoryWindow()
{
    // Closed with the main window, the history is never hidden first.
    if (isVisible())
        rememberPlacement();
}

void RunHistoryWindow::hideEvent(QHideEvent *event)
{
    // Placement is saved on every hide, so the size and column widths survive closing and
    // reopening.
    rememberPlacement();
    QWidget::hideEvent(event);
}

void RunHistoryWindow::rememberPlacement() const
{
    WindowPlacement::save(this, QLatin1String(kPlacementName));
    WindowPlacement::saveColumnWidths(m_list->header(), QLatin1String(kPlacementName));
}

// Buttons are created without a parent; the layout they are added to takes them over.
QPushButton *RunHistoryWindow::makeButton(const QString &objectName, const QString &image, const QString &name,
                                          const QString &toolTip)
{
    auto *button = new QPushButton;
    button->setObjectName(objectName);
    button->setStyleSheet(buttonStyleSheet(image));
    button->setAccessibleName(name);
    button->setToolTip(toolTip);
    // Sized to its picture, whose caption is drawn in.
    button->setFixedSize(QPixmap(QStringLiteral(":/Resources/%1-up.png").arg(image)).size().expandedTo(kButtonHeight));
    return button;
}

QString RunHistoryWindow::statusText() const
{
    return m_status->text();
}

void RunHistoryWindow::say(const QString &text)
{
    m_status->setText(text);
}

// When the database was opened read-only, its note stays above the new text instead of being
// overwritten.
void RunHistoryWindow::showRecordingProblem(const QString &text)
{
    say(m_readOnlyNote.isEmpty() ? text : m_readOnlyNote + QLatin1Char('\n') + text);
}

// Uses the machine name, or the serial when no name is set, made safe for a file name. For
// example, machine "Bench/2" gives Bench-2-, then the local start stamp, then -data.csv.
QString RunHistoryWindow::dataFileProposal(const RunSummary &run)
{
    const QString machine = run.machineName.isEmpty() ? run.machineSerial : run.machineName;
    return fileNamePart(machine) + QLatin1Char('-') +
           run.startedAt.toLocalTime().toString(QLatin1String(kStartStampFormat)) + QStringLiteral("-data.csv");
}

void RunHistoryWindow::refresh()
{
    // The shown id is taken before the model refresh, because the refresh can reset the selection
    // and with it the shown run.
    const qint64 shown = m_shownRunId;
    m_model->refresh();
    const int row = m_model->rowOfRun(shown);
    // The run is selected again at its new row. If it is gone, the plot is cleared; if nothing was
    // shown, nothing changes.
    if (row >= 0)
        m_list->selectRow(row);
    else if (shown != 0)
        showRun(0);
    updateButtons();
}

void RunHistoryWindow::runRecorded(qint64 runId)
{
    // An active timer is not restarted, so a steady stream of records still redraws once per
    // interval instead of waiting for a pause.
    if (runId == m_shownRunId && !m_redraw.isActive())
        m_redraw.start();
}

void RunHistoryWindow::selectionChanged()
{
    // The current row wins when it is selected; otherwise the first selected row is shown, and an
    // empty selection clears the plot. So Ctrl-clicking the current row off while two others stay
    // selected shows the first of those two.
    const QModelIndex current = m_list->selectionModel()->currentIndex();
    const bool currentSelected = current.isValid() && m_list->selectionModel()->isRowSelected(current.row(), {});
    const QVector<RunSummary> selected = selectedRuns();
    if (currentSelected)
        showRun(m_model->runAt(current.row()).id);
    else
        showRun(selected.isEmpty() ? 0 : selected.first().id);
    updateButtons();
}

void RunHistoryWindow::showRun(qint64 runId)
{
    // The id is set first so that the stretches answer from rereadStretches matches it in the
    // constructor's handler.
    m_shownRunId = runId;
    if (runId == 0) {
        m_plot->clearRun();
    } else {
        // What is known of the run's stretches now; read afresh, with the mark
        // of a run being recorded following it, they come a moment later.
        const int row = m_model->rowOfRun(runId);
        // A run not found in the model gets its curves with no stretches until the reread answers.
        m_plot->setRun(m_database.curves(runId),
                       row >= 0 ? m_model->stretchesOf(m_model->runAt(row)) : QVector<RunStretch>());
        m_model->rereadStretches(runId);
    }
}

QVector<RunSummary> RunHistoryWindow::selectedRuns() const
{
    QVector<RunSummary> runs;
    for (const QModelIndex &index : m_list->selectionModel()->selectedRows())
        runs.append(m_model->runAt(index.row()));
    return runs;
}

void RunHistoryWindow::setRunsInProgress(RunsInProgress runsInProgress)
{
    // Whether a run counts as left open depends on this callback, so the buttons are checked
    // again.
    m_runsInProgress = std::move(runsInProgress);
    updateButtons();
}

bool RunHistoryWindow::isLeftOpen(const RunSummary &run, const QSet<qint64> &inProgress) const
{
    // With no callback set, nothing counts as left open, so a run marked Running can then be
    // neither closed nor deleted.
    return run.outcome == RunOutcome::Running && m_runsInProgress && !inProgress.contains(run.id);
}

void RunHistoryWindow::updateButtons()
{
    const bool shown = m_shownRunId != 0;
    // The protocol buttons need stored protocol text; runs without it can still export their data.
    const bool protocolKnown = shown && !m_database.protocolText(m_shownRunId).isEmpty();
    m_exportDataButton->setEnabled(shown);
    m_exportProtocolButton->setEnabled(protocolKnown);
    m_addToLibraryButton->setEnabled(protocolKnown);
    const QSet<qint64> inProgress = m_runsInProgress ? m_runsInProgress() : QSet<qint64>();
    bool deletable = false;
    bool leftOpen = false;
    for (const RunSummary &run : selectedRuns()) {
        leftOpen = leftOpen || isLeftOpen(run, inProgress);
        // Delete is offered when any selected run is finished or left open; runs a machine is
        // still recording never count. Both Delete and Close Run also need a writable database.
        deletable = deletable || run.outcome != RunOutcome::Running || isLeftOpen(run, inProgress);
    }
    m_deleteButton->setEnabled(deletable && m_database.isWritable());
    m_closeRunAction->setEnabled(leftOpen && m_database.isWritable());
    // The status line is changed only in this case; otherwise its earlier text stays.
    if (leftOpen)
        say(tr("The selected run is marked as running, but no machine attached now is recording it. Close it with "
               "Close Run (right-click the list), or delete it."));
}

bool RunHistoryWindow::closeLeftOpen(const QVector<RunSummary> &runs)
{
    for (const RunSummary &run : runs) {
        // The end time is the last clock time seen, falling back to the start when none was
        // recorded, so the closed run's duration ends where its data does.
        const QDateTime lastSeen = run.lastClockTime.isValid() ? run.lastClockTime : run.startedAt;
        // Stops at the first failure. Runs closed before it stay closed, and the false return
        // makes the callers skip their refresh or deletion.
        if (!m_database.endRun(run.id, RunOutcome::Interrupted, lastSeen)) {
            warn(tr("The run could not be closed, because %1.").arg(m_database.errorText().toHtmlEscaped()));
            return false;
        }
        qCInfo(lcHistory).noquote() << "Run" << run.id << "of" << run.machineSerial << "left open, closed by the user";
    }
    return true;
}

void RunHistoryWindow::closeRuns()
{
    // Only the left-open runs among the selection are closed; finished runs and runs still being
    // recorded are passed over.
    const QSet<qint64> inProgress = m_runsInProgress ? m_runsInProgress() : QSet<qint64>();
    QVector<RunSummary> leftOpen;
    for (const RunSummary &run : selectedRuns()) {
        if (isLeftOpen(run, inProgress))
            leftOpen.append(run);
    }
    if (leftOpen.isEmpty() || !closeLeftOpen(leftOpen))
        return;
    // The refresh shows the new outcomes before the count is reported.
    refresh();
    say(leftOpen.size() == 1 ? tr("1 run was closed as interrupted.")
                             : tr("%1 runs were closed as interrupted.").arg(leftOpen.size()));
}

void RunHistoryWindow::exportData()
{
    // Works on the shown run, read again from the database; if that run was deleted meanwhile, the
    // call ends silently.
    const std::optional<RunSummary> run = m_database.run(m_shownRunId);
    if (!run)
        return;
    const QString fileName =
        FileChooser::saveFileName(FileChooser::Kind::Data, this, tr("Save data"), dataFileProposal(*run),
                                  tr("Comma separated values (*.csv)"), QLatin1String(kDataSuffix));
    // An empty name means the user cancelled the dialog.
    if (fileName.isEmpty())
        return;
    QString error;
    if (DataLogWriter::save(fileName, m_database.states(run->id), &error)) {
        say(tr("The run's data was saved to %1.").arg(QDir::toNativeSeparators(fileName)));
        return;
    }
    // The file name and error are escaped because the alert is shown as rich text.
    warn(tr("The data could not be saved to") + QStringLiteral("<br>") +
         QDir::toNativeSeparators(fileName).toHtmlEscaped() + QStringLiteral("<br>") + error.toHtmlEscaped());
}

void RunHistoryWindow::exportProtocol()
{
    const std::optional<RunSummary> run = m_database.run(m_shownRunId);
    const QByteArray text = m_database.protocolText(m_shownRunId);
    // Both the summary and the stored text must exist. The text is written byte for byte as the
    // database holds it.
    if (!run || text.isEmpty())
        return;
    const QString fileName = FileChooser::saveFileName(FileChooser::Kind::Protocol, this, tr("Save File"),
                                                       fileNamePart(run->protocolName) + QStringLiteral(".plf"),
                                                       tr("Protocol library (*.plf)"), QLatin1String(kLibrarySuffix));
    if (fileName.isEmpty())
        return;
    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file that commit puts in place, so a failed or short write
    // leaves any existing file untouched. All three steps must succeed.
    if (file.open(QIODevice::WriteOnly | QIODevice::Text) && file.write(text) == text.size() && file.commit()) {
        say(tr("The run's protocol was saved to %1.").arg(QDir::toNativeSeparators(fileName)));
        return;
    }
    qCWarning(lcHistory).noquote() << "Protocol not written to" << fileName << ":" << file.errorString();
    warn(tr("The protocol could not be saved to") + QStringLiteral("<br>") +
         QDir::toNativeSeparators(fileName).toHtmlEscaped() + QStringLiteral("<br>") +
         file.errorString().toHtmlEscaped());
}

void RunHistoryWindow::addToLibrary()
{
    const QByteArray text = m_database.protocolText(m_shownRunId);
    if (text.isEmpty())
        return;
    // The stored text is parsed into a throwaway model, and only its first program is sent to the
    // library.
    TavroProgramModel read;
    QString error;
    // A parse error is only logged as long as something was read; the user is warned only when no
    // program came out.
    if (!ProgramExporter::importLibraryText(text, read, &error))
        qCWarning(lcHistory).noquote() << "Protocol of run" << m_shownRunId << "unreadable:" << error;
    if (read.count() == 0) {
        QString reason = tr("The run's protocol could not be read.");
        if (!error.isEmpty())
            reason += QStringLiteral("<br>") + error.toHtmlEscaped();
        warn(reason);
        return;
    }
    const TavroProgram program = read.programAt(0);
    // The window does not add to the library itself; whoever connects to this signal does.
    emit addProgramToLibrary(program);
    say(tr("The protocol %1 was added to the library.").arg(program.name()));
}

void RunHistoryWindow::deleteRuns()
{
    QVector<qint64> ids;
    QVector<RunSummary> leftOpen;
    int running = 0;
    const QSet<qint64> inProgress = m_runsInProgress ? m_runsInProgress() : QSet<qint64>();
    // Left-open runs are closed and then deleted, runs a machine is recording are counted and
    // kept, and all others are deleted. For example, three finished runs and one recording run
    // give three ids and a running count of 1.
    for (const RunSummary &run : selectedRuns()) {
        if (isLeftOpen(run, inProgress)) {
            leftOpen.append(run);
            ids.append(run.id);
        } else if (run.outcome == RunOutcome::Running) {
            ++running;
        } else {
            ids.append(run.id);
        }
    }
    // There is nothing to ask when every selected run is still being recorded.
    if (ids.isEmpty())
        return;
    QString question = ids.size() == 1 ? tr("Delete the selected run from the run history?")
                                       : tr("Delete the %1 selected runs from the run history?").arg(ids.size());
    question += QStringLiteral("<br>") + tr("Their data cannot be brought back.");
    if (running > 0)
        question += QStringLiteral("<br>") + tr("Runs still in progress are kept.");
    if (!confirm(question))
        return;
    // The file keeps a run marked running; one left open is closed first.
    if (!closeLeftOpen(leftOpen))
        return;
    if (!m_database.deleteRuns(ids)) {
        warn(tr("The runs could not be deleted, because %1.").arg(m_database.errorText().toHtmlEscaped()));
        return;
    }
    say(ids.size() == 1 ? tr("1 run was deleted.") : tr("%1 runs were deleted.").arg(ids.size()));
    // If the shown run was deleted, the refresh leaves m_shownRunId at 0, so the newest remaining
    // run is selected instead.
    refresh();
    if (m_shownRunId == 0 && m_model->rowCount() > 0)
        m_list->selectRow(0);
}
