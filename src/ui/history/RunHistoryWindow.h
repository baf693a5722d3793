// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/TavroProgram.h"
#include "record/RunDatabase.h"
#include "record/RunSummary.h"

#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QPushButton;
class RowSelectionTable;
class RunHistoryModel;
class RunPlot;

// The run history: every recorded run, newest first, with its machine,
// protocol, start, length, outcome and a small picture of its block curve; the
// run selected drawn in full below. A run's data can be exported as a data log,
// its protocol exported as a library file or added to the library, and ended
// runs deleted after a confirmation.
//
// The window reads the history file through a connection of its own, page by
// page as the list scrolls. A history that can be read but not written is
// listed read-only, with the reason in the status line.
class RunHistoryWindow : public QWidget
{
    Q_OBJECT

public:
    // How long a run being recorded may go without being drawn again.
    static constexpr int kRedrawIntervalMs = 2000;

    explicit RunHistoryWindow(const QString &databasePath, QWidget *parent = nullptr);
    ~RunHistoryWindow() override;

    RunHistoryModel *model() const { return m_model; }
    RowSelectionTable *runList() const { return m_list; }
    RunPlot *plot() const { return m_plot; }
    // The run drawn in the plot; 0 for none.
    qint64 shownRunId() const { return m_shownRunId; }
    QString statusText() const;

    // Tells a problem of the recording in the window's status line (the main
    // window has shown it once already; here it stays in view).
    void showRecordingProblem(const QString &text);

    // The runs that a machine of this session is recording now. A run the file
    // marks "running" that is not among them was left open (by a machine gone
    // under another key, or not seen again) and may be closed or deleted; with
    // none given, every run marked "running" counts as in progress.
    using RunsInProgress = std::function<QSet<qint64>()>;
    void setRunsInProgress(RunsInProgress runsInProgress);
    // The list's "Close Run" action (also in its context menu).
    QAction *closeRunAction() const { return m_closeRunAction; }

    // "<machine>-<start>-data.csv", a name that stays in the folder it is proposed in.
    static QString dataFileProposal(const RunSummary &run);

public slots:
    // Reads the list again, keeping the selected run selected.
    void refresh();
    // A state of this run reached the file: the plot follows it if it is shown.
    void runRecorded(qint64 runId);
    void exportData();
    void exportProtocol();
    void addToLibrary();
    void deleteRuns();
    // Ends the selected runs that were left open, as "interrupted" when last seen.
    void closeRuns();

signals:
    // The protocol of a run, to be added to the library as the main window adds one.
    void addProgramToLibrary(const TavroProgram &program);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    // The window's size and column widths, for the next time it opens.
    void rememberPlacement() const;
    void selectionChanged();
    void showRun(qint64 runId);
    QVector<RunSummary> selectedRuns() const;
    bool isLeftOpen(const RunSummary &run, const QSet<qint64> &inProgress) const;
    // Closes these runs in the file; false (and the user told) when it could not.
    bool closeLeftOpen(const QVector<RunSummary> &runs);
    void updateButtons();
    void say(const QString &text);
    // A button drawn by its picture; the name (the picture's caption) and the tip
    // are for screen readers and the pointer.
    QPushButton *makeButton(const QString &objectName, const QString &image, const QString &name,
                            const QString &toolTip);

    RunDatabase m_database;
    RunHistoryModel *m_model = nullptr;
    RowSelectionTable *m_list = nullptr;
    RunPlot *m_plot = nullptr;
    QPushButton *m_exportDataButton = nullptr;
    QPushButton *m_exportProtocolButton = nullptr;
    QPushButton *m_addToLibraryButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QAction *m_closeRunAction = nullptr;
    RunsInProgress m_runsInProgress;
    QLabel *m_status = nullptr;
    // Why the history is shown read-only; empty when it can be written.
    QString m_readOnlyNote;
    qint64 m_shownRunId = 0;
    QTimer m_redraw;
};
