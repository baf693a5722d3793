// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

// The form's on_<object>_<signal> slots are connected by name when the form is
// set up: that is how this class's form is meant to work, and its slots keep
// those names. clazy:excludeall=connect-by-name

#include "device/ProtocolUpload.h"
#include "library/ProgramExporter.h"
#include "library/WorkingLibrary.h"
#include "protocol/PcrMessages.h"
#include "protocol/TavroProgram.h"
#include "record/RunRecorder.h"
#include "run/RunEvents.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QScopedPointer>
#include <QSet>

#include <memory>
#include <vector>

class HidTransport;
class LabLinkBridge;
class LabLinkController;
struct LabBrokerSettings;
class LibraryLoader;
class PCRVisualizer;
class QLabel;
class QProgressDialog;
class QTabWidget;
class QTimer;
class RunHistoryWindow;
class RunNotifier;
class TavroConnection;
class TavroConnectionModel;
class TavroProgramModel;

namespace Ui {
class PCRGuiUI;
}

// The program's one main window: it owns the machines found on the USB bus and
// the protocol library, shows the library panel on its first tab and one
// monitoring page per machine on the others, and keeps the working library in
// the user's home folder from start to close.
class PCRGui : public QMainWindow, private ProtocolUpload::Dialogs
{
    Q_OBJECT

public:
    // Machines are reached through the transport given (not owned; it must
    // outlive the window), or through the computer's USB bus without one.
    PCRGui(QWidget *parent, Qt::WindowFlags flags, const QString &applicationDirectory,
           HidTransport *transport = nullptr);
    ~PCRGui() override;

    QTabWidget *tabWidget() const;
    // True when the window took back the place and size it had at its last
    // close; start-up centres it otherwise.
    bool restoredPlacement() const { return m_restoredPlacement; }

    // Closes the window the way the user would, also from inside one of its
    // modal dialogs: used when the session ends (logout, shutdown, Ctrl+C).
    // Open dialogs are cancelled first, and nothing asks the user anything.
    void closeForSessionEnd();

    static QString windowTitleText();
    static QString versionText();
    static QString libraryFolderPath();
    static QString workingLibraryPath();
    static QString replugText();
    static QString unsupportedFirmwareText();
    static QString uploadFailedText(const QString &reason);

    QString exampleFolder() const { return m_exampleFolder; }
    int scanTimerId() const { return m_scanTimerId; }
    TavroConnectionModel *connectionModel() const { return m_connectionModel; }
    TavroProgramModel *programModel() const { return m_programModel; }
    WorkingLibrary *workingLibrary() const { return m_workingLibrary; }
    PCRVisualizer *pageOf(TavroConnection *connection) const { return m_pages.value(connection); }
    // Keeps every run of every machine in the run history; each machine's run feeds it.
    RunRecorder *runRecorder() const { return m_recorder; }
    // Publishes every machine's state and every run to the lab's broker from now on.
    void startLabLink(const LabBrokerSettings &settings);
    // File > "Lab Link…", and the link's start from the saved settings.
    LabLinkController *labLinkController() const { return m_labLinkController; }
    // The lab link could not be started: the bottom row says why.
    void showLabLinkProblem(const QString &reason);
    // Null while the lab link is off.
    LabLinkBridge *labLink() const { return m_labLink; }
    RunHistoryWindow *runHistoryWindow() const;

    // --- Importing a library file --------------------------------------------
    // An import that has not finished by then shows its progress.
    static constexpr int kImportProgressDelayMs = 500;
    void setImportProgressDelay(int milliseconds) { m_importProgressDelayMs = milliseconds; }
    // Imports a library file into the library: the file is opened and read on
    // a thread of its own, and its protocols come in while the window answers.
    // Does nothing while another import goes on or the window closes.
    void importLibraryFile(const QString &fileName);
    bool isImporting() const { return m_importLoader != nullptr; }
    // Imports library files as File > Import does, one after the other: files
    // asked for while an import runs wait for it (from the command line, or
    // from a later start).
    void importLibraryFiles(const QStringList &fileNames);

    // --- Telling the user when a run needs them ------------------------------
    // Completed runs, faults and machines unplugged mid-run go to this notifier
    // (the desktop's notification service unless replaced); the window takes
    // ownership.
    void setRunNotifier(RunNotifier *notifier);
    RunNotifier *runNotifier();
    // Un-minimises, raises and activates the window, on that machine's page
    // when one is given.
    void bringToFront(TavroConnection *machine = nullptr);

public slots:
    void findNewPCR();
    void pcrDataRecieved(const PCRState &state);
    void programUpdated(const TavroProgram &program, bool skipDuplicate);
    void programUpdated(const TavroProgram &program);
    void uploadProgram(const TavroProgram &program);
    void on_actionSave_triggered();
    void on_actionExportFile_triggered();
    void on_actionImport_triggered();
    void on_actionRunHistory_triggered();
    void on_actionLabLink_triggered();
    // Help > User Guide (F1): the guide in the desktop's viewer for it.
    void on_actionUserGuide_triggered();
    void on_actionAbout_triggered();
    void slotCurrentChanged(int i);
    void moveDesktopCursor();

protected:
    void timerEvent(QTimerEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void loadWorkingLibrary();
    void reportLoad(const WorkingLibrary::LoadReport &report);
    void importWaitingFiles();
    void startImport(const QString &fileName);
    void showImportProgress();
    void endImport(const QString &fileName, bool ok, const QString &error);
    void reportImportFailure(const QString &fileName, const QString &error, int added);
    // Before names change on their way in: true to import them so.
    bool confirmNameChanges(const QString &fileName, const std::vector<ProgramExporter::NameChange> &shown, int count);
    void reportSaveFailure(const QString &path, const QString &error);
    // The machines in a run (running, paused, starting up), by name.
    QStringList runningMachines() const;
    // The close's one question: runs going on, run states the history has not
    // taken, a library that could not be written (each only when so).
    QString closeQuestionText(const QStringList &running, const RunRecorder::Unwritten *unwritten,
                              const QString *libraryError) const;
    // At a close that goes ahead: the run states still waiting go to a side
    // file; the user hears where, when it is not beside the history.
    void writeRunStatesAside();
    void showAlert(const QString &text);
    // The upload's machine choice and alerts.
    TavroConnection *chooseMachine() override;
    void tell(ProtocolUpload::Problem problem, const QString &reason) override;
    void applyLooks();
    void watchRunEvents(TavroConnection *connection);
    // Tells the user that this machine and a twin (same serial number) hold one
    // name, once for each such pair of names.
    void askToNameTwinsApart(TavroConnection *connection);
    void tellRunEvents(TavroConnection *connection, const RunEvents::Outcome &outcome);
    // A notice about the machine, unless the user is shown it on the machine's page.
    void tellMachine(TavroConnection *connection, const QString &title, const QString &detail);
    // Shows a page its run asks to show; see m_pageBroughtForward.
    void bringPageForward(PCRVisualizer *page);
    // A warning mark on the machine's tab while it reports a fault, and the
    // fault and what to do about it in the tab's tooltip.
    static constexpr int kFaultMarkSize = 16;
    static constexpr int kFaultMarkMargin = 4;
    void showFault(PCRVisualizer *page, Error fault);

    QScopedPointer<Ui::PCRGuiUI> m_ui;
    // Where the last Save Data wrote its file, in the window's bottom bar.
    QLabel *m_saveNotice = nullptr;
    // The USB bus, when no transport was given; it outlives the connections.
    std::unique_ptr<HidTransport> m_ownTransport;
    int m_scanTimerId = 0;
    TavroConnectionModel *m_connectionModel = nullptr;
    TavroProgramModel *m_programModel = nullptr;
    RunRecorder *m_recorder = nullptr;
    ProtocolUpload *m_upload = nullptr;
    QPointer<RunHistoryWindow> m_historyWindow;
    QHash<TavroConnection *, PCRVisualizer *> m_pages;
    QString m_applicationDirectory;
    QString m_exampleFolder;
    WorkingLibrary *m_workingLibrary = nullptr;
    LibraryLoader *m_importLoader = nullptr;
    QStringList m_waitingImports;
    QProgressDialog *m_importProgress = nullptr;
    QTimer *m_importProgressTimer = nullptr;
    QElapsedTimer m_importStarted;
    int m_importProgressDelayMs = kImportProgressDelayMs;
    bool m_closing = false;
    bool m_restoredPlacement = false;
    bool m_endingSession = false;
    RunNotifier *m_runNotifier = nullptr;
    LabLinkBridge *m_labLink = nullptr;
    LabLinkController *m_labLinkController = nullptr;
    LabLinkBridge *ensureLabLink();
    QHash<TavroConnection *, RunEvents::Memory> m_runEventMemories;
    QSet<QString> m_toldTwinNames;
    // The page its run switched to while the user was not looking at it (a run's
    // end does so), until the user picks a tab or comes back to the window.
    QPointer<PCRVisualizer> m_pageBroughtForward;
};
