// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

// The form's on_<object>_<signal> slots are connected by name when the form is
// set up: that is how this class's form is meant to work, and its slots keep
// those names. clazy:excludeall=connect-by-name

#include "library/PcrMessages.h"
#include "library/TavroProgram.h"
#include "library/WorkingLibrary.h"
#include "run/RunEvents.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QScopedPointer>

#include <memory>

class HidTransport;
class LibraryLoader;
class PCRVisualizer;
class QProgressDialog;
class QTabWidget;
class QTimer;
class RunHistoryWindow;
class RunRecorder;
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
class PCRGui : public QMainWindow
{
    Q_OBJECT

public:
    // Machines are reached through the transport given (not owned; it must
    // outlive the window), or through the computer's USB bus without one.
    PCRGui(QWidget *parent, Qt::WindowFlags flags, const QString &applicationDirectory,
           HidTransport *transport = nullptr);
    ~PCRGui() override;

    QTabWidget *tabWidget() const;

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
    RunHistoryWindow *runHistoryWindow() const;

    // --- Importing a library file --------------------------------------------
    // An import that has not finished by then shows its progress.
    static constexpr int kImportProgressDelayMs = 500;
    void setImportProgressDelay(int milliseconds) { m_importProgressDelayMs = milliseconds; }
    // A file larger than this is read off the window's thread (see WorkingLibrary).
    void setBackgroundImportBytes(qint64 bytes) { m_backgroundImportBytes = bytes; }
    bool isImporting() const { return m_importLoader != nullptr; }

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
    void slotCurrentChanged(int i);
    void moveDesktopCursor();

protected:
    void timerEvent(QTimerEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void loadWorkingLibrary();
    void reportLoad(const WorkingLibrary::LoadReport &report);
    void startImport(const QString &fileName);
    void showImportProgress();
    void endImport(const QString &fileName, bool ok, const QString &error);
    void reportImportFailure(const QString &fileName, const QString &error);
    void reportSaveFailure(const QString &path, const QString &error);
    // The close's write; false when the user chose to stay after it failed.
    bool saveAtClose();
    void showAlert(const QString &text);
    void applyLooks();
    void watchRunEvents(TavroConnection *connection);
    void tellRunEvents(TavroConnection *connection, const RunEvents::Outcome &outcome);

    QScopedPointer<Ui::PCRGuiUI> m_ui;
    // The USB bus, when no transport was given; it outlives the connections.
    std::unique_ptr<HidTransport> m_ownTransport;
    int m_scanTimerId = 0;
    TavroConnectionModel *m_connectionModel = nullptr;
    TavroProgramModel *m_programModel = nullptr;
    RunRecorder *m_recorder = nullptr;
    QPointer<RunHistoryWindow> m_historyWindow;
    QHash<TavroConnection *, PCRVisualizer *> m_pages;
    QString m_exampleFolder;
    WorkingLibrary *m_workingLibrary = nullptr;
    LibraryLoader *m_importLoader = nullptr;
    QProgressDialog *m_importProgress = nullptr;
    QTimer *m_importProgressTimer = nullptr;
    QElapsedTimer m_importStarted;
    int m_importProgressDelayMs = kImportProgressDelayMs;
    qint64 m_backgroundImportBytes = WorkingLibrary::kBackgroundReadBytes;
    bool m_closing = false;
    bool m_endingSession = false;
    RunNotifier *m_runNotifier = nullptr;
    QHash<TavroConnection *, RunEvents::Memory> m_runEventMemories;
};
