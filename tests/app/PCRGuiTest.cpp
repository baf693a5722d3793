// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The main window over simulated machines: the window is handed the simulated
// bus as its transport, so its unmodified device code finds, opens, reads and
// writes machines that the test adds, plugs and unplugs. Modal
// dialogs are answered by ModalAnswers, file dialogs through FileChooser's seam.

#include "ModalAnswers.h"
#include "support/LibraryFiles.h"
#include "support/LogCapture.h"
#include "support/TemporaryHome.h"

#include "device/TavroConnection.h"
#include "device/TavroConnectionModel.h"
#include "library/ProgramExporter.h"
#include "library/TavroProgramModel.h"
#include "record/RunDatabase.h"
#include "record/RunHistoryModel.h"
#include "record/RunRecorder.h"
#include "run/MachineRun.h"
#include "sim/SimulatedBus.h"
#include "ui/app/AboutCyclora.h"
#include "ui/app/PCRGui.h"
#include "ui/app/TerminationSignalWatcher.h"
#include "ui/app/UserGuide.h"
#include "ui/common/Constants.h"
#include "ui/common/FileChooser.h"
#include "ui/common/WindowPlacement.h"
#include "ui/history/RunHistoryWindow.h"
#include "ui/library/RowSelectionTable.h"
#include "ui/monitor/MachineSettingsWidget.h"
#include "ui/monitor/PCRVisualizer.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>

namespace {

// The tab text of a machine's page until the machine has reported its name.
const QString kLoadingText = QStringLiteral("Loading Cyclora");

// A state report of a run, as a machine sends it.
PCRState stateOfRun(Status status, quint32 runTime)
{
    // Only status and run time vary; step 1, cycle 0 and fixed block, lid and supply values stand
    // for any run. Step time equals run time.
    PCRState state;
    state.set_step(1);
    state.set_cycle(0);
    state.set_timeinsec(runTime);
    state.set_steptimeinsec(runTime);
    state.set_blocktemp(25.0f);
    state.set_lidtemp(30.0f);
    state.set_probetemp(0.0f);
    state.set_powervoltage(12.0f);
    state.set_status(status);
    state.set_error(NO_ERROR);
    return state;
}

// Records whether the import's progress dialog was ever on screen.
class ProgressWatch : public QObject
{
public:
    // A filter on the application sees every object's events, so the dialog's Show is caught even
    // if the dialog closes before anyone looks.
    ProgressWatch() { qApp->installEventFilter(this); }
    bool shown = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only a progress dialog named "importProgress" counts.
        if (event->type() == QEvent::Show && qobject_cast<QProgressDialog *>(watched) &&
            watched->objectName() == QStringLiteral("importProgress"))
            shown = true;
        // Returning false lets every event through unchanged.
        return false;
    }
};

const QByteArray kOneGoodProtocol = "---\n"
                                    "program library:\n"
                                    "  - program: Kept\n"
                                    "    lid temperature: 105\n"
                                    "    steps:\n"
                                    "      - step: 1\n"
                                    "        type: incubate\n"
                                    "        temperature: 94\n"
                                    "        time: 120\n";

// What a label shows of its text: rich text is drawn, not shown as typed.
QString shownText(const QLabel *label)
{
    const Qt::TextFormat format = label->textFormat();
    // Plain text, or auto text that does not look like rich text, is shown as typed.
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(label->text())))
        return label->text();
    QTextDocument document;
    // Rich text is rendered first: "<b>Bench</b>" shows as "Bench", which then no longer equals
    // the name.
    document.setHtml(label->text());
    return document.toPlainText();
}

// What a tab shows of its text: an ampersand marks the next letter as the
// tab's shortcut, and "&&" shows one ampersand.
QString shownTabText(const QString &text)
{
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        // For "R&D Lab" the '&' is skipped and 'D' kept, giving "RD Lab"; for "&&" the first '&'
        // is skipped and the second shown. A lone '&' at the very end is kept.
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown += text.at(i);
    }
    return shown;
}

// What a list shows in a cell: its display text, drawn by the plain item delegate.
QString shownCell(const QAbstractItemView *view, int row, int column)
{
    const QModelIndex index = view->model()->index(row, column);
    // The comparison is exact, so a subclass of QStyledItemDelegate also counts as drawing the
    // cell itself; then a marker naming its class is returned, which no name equals.
    if (view->itemDelegate(index)->metaObject() != &QStyledItemDelegate::staticMetaObject)
        return QStringLiteral("<drawn by %1>").arg(QLatin1String(view->itemDelegate(index)->metaObject()->className()));
    return index.data(Qt::DisplayRole).toString();
}

// Another program holding the run history, as SQLite's exclusive lock does.
class HistoryHeld
{
public:
    explicit HistoryHeld(const QString &path)
    {
        // A connection of its own name, apart from the one the window uses.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // BEGIN EXCLUSIVE takes SQLite's exclusive lock, which other connections to the file
        // cannot get past. held is true only if both the open and the lock succeed.
        held = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    ~HistoryHeld()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name);
            // Rolling back ends the transaction and releases the lock.
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // Not copyable: each instance rolls back and removes the named connection when it is
    // destroyed.
    HistoryHeld(const HistoryHeld &) = delete;
    HistoryHeld &operator=(const HistoryHeld &) = delete;

    bool held = false;

private:
    const QString m_name = QStringLiteral("held-history");
};

} // namespace

class PCRGuiTest : public QObject
{
    Q_OBJECT

public slots:
    // The desktop's handler for files, in place of the viewer it would start.
    void openFile(const QUrl &url) { m_openedUrls << url; }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noPageBeforeTheFirstScan();
    void onePagePerMachineInDiscoveryOrder();
    void uploadButtonOnlyOnTheLibraryTab();
    void replugGivesNoSecondPage();
    void machinePageComesToTheFrontWhenItsRunAsks();
    void machinesSharingASerialNumberGetAPageEach_data();
    void machinesSharingASerialNumberGetAPageEach();

    void uploadWithNoMachineEndsAtTheChoice();
    void detachedMachineAsksForReplugAndChoiceAgain();
    void unsupportedFirmwareNeverGetsTheProtocol();
    void supportedMachineReceivesTheProtocol();
    void uploadThatDoesNotTakeIsReported();
    void failedUploadLeavesTheRunWhole_data();
    void failedUploadLeavesTheRunWhole();
    void uploadButtonSendsTheSelectedProtocol();
    void protocolFromMachinesIsAddedOnce();

    void saveDataProposesTheMachineName_data();
    void saveDataProposesTheMachineName();
    void saveDataWithoutMachinesAsksNothing();
    void saveDataOffersTheShownMachine_data();
    void keyboardShortcuts_data();
    void keyboardShortcuts();
    void saveDataOffersTheShownMachine();
    void failedDataSaveIsReported();

    void exportThenImportRoundTrips();
    void failedImportKeepsWhatWasReadAndTells();
    void failedExportIsReported();
    void largeImportShowsProgressOnlyWhenSlow_data();
    void largeImportShowsProgressOnlyWhenSlow();
    void failedLargeImportKeepsWhatWasReadAndTells();
    void filesAskedForAreImportedInTurn();
    void importReadsOffTheWindowsThread_data();
    void importReadsOffTheWindowsThread();
    void importWithNamesAMachineCannotHoldAsksFirst_data();
    void importWithNamesAMachineCannotHoldAsksFirst();

    void closingWritesTheLibrary();
    void closingWithAnEmptyLibraryWritesAnEmptyList();
    void closingDuringTheLoadWritesTheWholeLibrary();
    void failedCloseWriteAsksToCloseOrStay_data();
    void failedCloseWriteAsksToCloseOrStay();
    void sessionEndWritesTheLibraryAsideAndTellsAtNextStart();
    void unreadableLibraryIsKeptAsideAndReported_data();
    void unreadableLibraryIsKeptAsideAndReported();
    void duplicateNamesInTheWorkingLibraryAreTold();
    void terminationSignalClosesFromInsideADialog();
    void sessionEndDuringANameDialogClosesWithTheLibrary_data();
    void sessionEndDuringANameDialogClosesWithTheLibrary();
    void machineProtocolWithoutAUsableNameOpensNoDialog();
    void closeDuringARunAsksOnce_data();
    void closeDuringARunAsksOnce();
    void unwrittenStatesGoAsideAtCloseAndComeBackAtTheNextStart();
    void sessionEndDuringARunAsksNothingAndKeepsTheStates();
    void closeSpeaksOfTheLibraryOnlyWhenItHasChanges();

    void runPicksUpAfterARestart();
    void twinsKeepTheirRunsAcrossRestartsAndPlugOrders_data();
    void twinsKeepTheirRunsAcrossRestartsAndPlugOrders();
    void twinsOfOneNameAreAskedToBeNamedApart();
    void runHistoryOpensFromTheFileMenu();
    void runHistoryKeepsItsSizeAndColumnWidths();

    void userGuideIsFoundInstalledThenInTheSourceTree_data();
    void userGuideIsFoundInstalledThenInTheSourceTree();
    void aboutNamesVersionLicenceAndLibraries();
    void windowComesBackWhereItWasClosed();
    void savedPlaceIsFittedToTheScreens_data();
    void savedPlaceIsFittedToTheScreens();
    void fileDialogsOpenInTheLastFolderOfTheirKind();
    void unrecordableHistoryIsToldOnce();

    void exampleFolder_data();
    void exampleFolder();

    void namesShowAsTyped_data();
    void namesShowAsTyped();
    void styleSheetsUseOnlyKnownProperties();

private:
    PCRGui *newWindow(const QString &applicationDirectory = QString());
    void scan();
    void pollAll();
    // A machine "Bench A" running a long protocol for `seconds` seconds.
    void startRun(int seconds);
    void runFor(int seconds);
    // Files that hold run states the history could not take at close.
    QStringList historySideFiles() const
    {
        return QDir(PCRGui::libraryFolderPath())
            .entryList({QStringLiteral("Run History.sqlite.unsaved-*")}, QDir::Files);
    }
    // Rows follow the order in which the scans found the machines.
    TavroConnection *connectionAt(int row) const { return m_window->connectionModel()->connectionAt(row); }
    QTabWidget *tabs() const { return m_window->tabWidget(); }
    // The file's path inside this case's temporary home.
    QString homeFile(const QString &relative) const { return m_home->path() + QLatin1Char('/') + relative; }

    // Lives for the whole run; cleanup clears its machines after the window is gone.
    SimulatedBus m_bus;
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<PCRGui> m_window;
    std::unique_ptr<ModalAnswers> m_answers;
    QList<QUrl> m_openedUrls;
};

void PCRGuiTest::initTestCase()
{
    // Registers the cyclora resources so the window finds the files compiled into it.
    Q_INIT_RESOURCE(cyclora);
    // Local files that the window asks the desktop to open are sent to openFile and recorded
    // instead.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openFile");
}

void PCRGuiTest::init()
{
    // Each case starts with its own home folder, so each reads its own library.
    m_home = std::make_unique<TemporaryHome>();
    QVERIFY(m_home->isValid());
    // A fresh queue per case, so no answer left over from a failed case answers a dialog in the
    // next one.
    m_answers = std::make_unique<ModalAnswers>();
    m_openedUrls.clear();
}

void PCRGuiTest::cleanup()
{
    // The window goes first, while the bus and the home it writes into still exist; the home goes
    // last.
    m_window.reset();
    m_bus.clear();
    m_answers.reset();
    m_home.reset();
}

PCRGui *PCRGuiTest::newWindow(const QString &applicationDirectory)
{
    // By default the home stands in for the program's folder too.
    const QString directory = applicationDirectory.isEmpty() ? m_home->path() : applicationDirectory;
    // The simulated bus is the window's transport, so the window's device code reaches the
    // simulated machines.
    m_window = std::make_unique<PCRGui>(nullptr, Qt::WindowFlags(), directory, &m_bus);
    m_window->show();
    return m_window.get();
}

// One tick of the window's 2000 ms scan timer.
void PCRGuiTest::scan()
{
    // sendEvent delivers at once, so the scan has finished by the time scan() returns.
    QTimerEvent tick(m_window->scanTimerId());
    QCoreApplication::sendEvent(m_window.get(), &tick);
}

// One tick of every connection's 900 ms poll timer.
void PCRGuiTest::pollAll()
{
    // The count is taken on each turn of the loop, at the time of the call.
    for (int row = 0; row < m_window->connectionModel()->connectionCount(); ++row)
        connectionAt(row)->poll();
}

void PCRGuiTest::runFor(int seconds)
{
    // Each pass moves the machines' clock by one second and then reads what they have sent.
    for (int second = 0; second < seconds; ++second) {
        m_bus.advance(1000);
        pollAll();
    }
}

void PCRGuiTest::startRun(int seconds)
{
    m_bus.addMachine(QStringLiteral("SIM-A"), QStringLiteral("Bench A"));
    newWindow();
    scan();
    pollAll();
    // Queued before the upload, which opens the machine choice modally and waits in it.
    m_answers->push(ModalAnswers::chooseMachine(0));
    m_window->uploadProgram(namedProgram("Long Run"));
    runFor(seconds);
}

void PCRGuiTest::noPageBeforeTheFirstScan()
{
    m_bus.addMachine(QStringLiteral("SIM-A"), QStringLiteral("Bench A"));
    newWindow();
    // The scan timer is running as soon as the window exists.
    QVERIFY(m_window->scanTimerId() > 0);
    // Lets queued work run; without a scan no page appears and no machine is opened.
    QCoreApplication::processEvents();
    QCOMPARE(tabs()->count(), 1);
    QCOMPARE(tabs()->tabText(0), QStringLiteral("Protocol Library"));
    QCOMPARE(m_bus.openHandleCount(QStringLiteral("SIM-A")), 0);
    // Another timer of the window is not the scan.
    QTimerEvent other(m_window->scanTimerId() + 1000);
    QCoreApplication::sendEvent(m_window.get(), &other);
    QCOMPARE(tabs()->count(), 1);
}

void PCRGuiTest::onePagePerMachineInDiscoveryOrder()
{
    m_bus.addMachine(QStringLiteral("SIM-A"), QStringLiteral("Bench A"));
    m_bus.addMachine(QStringLiteral("SIM-B"), QStringLiteral("Bench B"));
    newWindow();
    scan();

    // The library tab plus one page per machine.
    QCOMPARE(tabs()->count(), 3);
    QCOMPARE(m_window->connectionModel()->connectionCount(), 2);
    for (int row = 0; row < 2; ++row) {
        PCRVisualizer *page = m_window->pageOf(connectionAt(row));
        QVERIFY(page);
        QCOMPARE(page->tabIndex(), row + 1);
        QCOMPARE(tabs()->indexOf(page), row + 1);
        // No name is known before the first poll.
        QCOMPARE(tabs()->tabText(row + 1), kLoadingText);
        // Hidden behind the library tab until its own tab is chosen.
        QVERIFY(!page->isVisible());
    }
    QCOMPARE(connectionAt(0)->serialNumber(), QStringLiteral("SIM-A"));
    QCOMPARE(connectionAt(1)->serialNumber(), QStringLiteral("SIM-B"));

    // The machines answer the requests for their settings at the next poll.
    pollAll();
    QCOMPARE(tabs()->tabText(1), QStringLiteral("Bench A"));
    QCOMPARE(tabs()->tabText(2), QStringLiteral("Bench B"));

    // A second scan adds no page for machines it already knows.
    scan();
    QCOMPARE(tabs()->count(), 3);
}

void PCRGuiTest::uploadButtonOnlyOnTheLibraryTab()
{
    m_bus.addMachine(QStringLiteral("SIM-A"), QStringLiteral("Bench A"));
    newWindow();
    auto *upload = m_window->findChild<QPushButton *>(QStringLiteral("uploadProgram"));
    QVERIFY(upload);
    scan();
    QVERIFY(upload->isVisible());
    // Page of the one machine; the upload button belongs to the library tab only.
    tabs()->setCurrentIndex(1);
    QVERIFY(!upload->isVisible());
    tabs()->setCurrentIndex(0);
    QVERIFY(upload->isVisible());
}

void PCRGuiTest::replugGivesNoSecondPage()
{
    m_bus.addMachine(QStringLiteral("SIM-A"), QStringLiteral("Bench A"));
    newWindow();
    scan();
    pollAll();
    TavroConnection *connection = connectionAt(0);
    QVERIFY(connection->isConnected());

    m_bus.unplug(QStringLiteral("SIM-A"));
    pollAll();
    QVERIFY(!connection->isConnected());
    // A scan while the machine is away keeps its page.
    scan();
    QCOMPARE(tabs()->count(), 2);

    m_bus.plug(QStringLiteral("SIM-A"));
    // The same connection object takes the machine back: one page, one connection, one open
    // handle.
    scan();
    QCOMPARE(tabs()->count(), 2);
    QCOMPARE(m_window->connectionModel()->connectionCount(), 1);
    QVERIFY(connection->isConnected());
    QCOMPARE(m_bus.openHandleCount(QStringLiteral("SIM-A")), 1);
    QCOMPARE(tabs()->tabText(1), QStringLiteral("Bench A"));
}

void PCRGuiTest::machinePageComesToTheFrontWhenItsRunAsks()
{
    m_bus.addMachine(QStringLiteral("SIM-A"), QStringLiteral("Bench A"));
    m_bus.addMachine(QStringLiteral("SIM-B"), QStringLiteral("Bench B"));
    newWindow();
    scan();
    pollAll();
    QCOMPARE(tabs()->currentIndex(), 0);

    // A reset from the second machine's page brings that page forward.
    m_window->pageOf(connectionAt(1))->run()->reset();
    QCOMPARE(tabs()->currentIndex(), 2);
    auto *upload = m_window->findChild<QPushButton *>(QStringLiteral("uploadProgram"));
    QVERIFY(!upload->isVisible());

    // So does a protocol sent to the first machine.
    connectionAt(0)->sendProgram(namedProgram("Forward"));
    QCOMPARE(tabs()->currentIndex(), 1);
    QCOMPARE(tabs()->tabText(1), QStringLiteral("Bench A"));
    QCOMPARE(tabs()->tabText(2), QStringLiteral("Bench B"));
}

void PCRGuiTest::machinesSharingASerialNumberGetAPageEach_data()
{
    QTest::addColumn<QString>("serialNumber");
    QTest::addRow("same serial number") << QStringLiteral("SIM-SAME");
    QTest::addRow("no serial number") << QString();
}

void PCRGuiTest::machinesSharingASerialNumberGetAPageEach()
{
    QFETCH(QString, serialNumber);
    // Without this the bus would not take two machines with one serial number.
    m_bus.allowSharedSerialNumbers(true);
    SimulatedMachine *first = m_bus.addMachine(serialNumber, QStringLiteral("Bench A"));
    // This machine reports firmware minor version 9; the first gets 10 (both checked below), so
    // the two can be told apart.
    SimulatedMachine *second = m_bus.addMachine(serialNumber, QStringLiteral("Bench B"), 0, 9);
    // Each holds a different protocol, another way to tell the pages apart.
    first->loadProgram(namedProgram("Held By A"));
    newWindow();
    scan();
    pollAll();

    QCOMPARE(tabs()->count(), 3);
    QCOMPARE(tabs()->tabText(1), QStringLiteral("Bench A"));
    QCOMPARE(tabs()->tabText(2), QStringLiteral("Bench B"));
    TavroConnection *a = connectionAt(0);
    TavroConnection *b = connectionAt(1);
    QCOMPARE(a->program().name(), QStringLiteral("Held By A"));
    QCOMPARE(b->program().name(), QString::fromLatin1(SimulatedMachine::kFactoryProtocolName));
    QCOMPARE(a->machineSettings().firmwareminorversion(), 10u);
    QCOMPARE(b->machineSettings().firmwareminorversion(), 9u);

    // Unplugging one leaves the other where it was, and its page with it.
    m_bus.unplug(first);
    pollAll();
    scan();
    QCOMPARE(tabs()->count(), 3);
    QVERIFY(!a->isConnected());
    QVERIFY(b->isConnected());
    QCOMPARE(m_bus.openHandleCount(second), 1);
    QCOMPARE(tabs()->tabText(1), QStringLiteral("Bench A"));
    QCOMPARE(tabs()->tabText(2), QStringLiteral("Bench B"));

    m_bus.plug(first);
    scan();
    pollAll();
    QCOMPARE(tabs()->count(), 3);
    QVERIFY(a->isConnected());
    QCOMPARE(m_bus.openHandleCount(first), 1);
    QCOMPARE(m_bus.openHandleCount(second), 1);
    QCOMPARE(a->machineName(), QStringLiteral("Bench A"));
    QCOMPARE(b->machineName(), QStringLiteral("Bench B"));
}

void PCRGuiTest::uploadWithNoMachineEndsAtTheChoice()
{
    newWindow();
    // Cancels the machine choice, the only dialog expected.
    m_answers->push(ModalAnswers::cancel());
    LogCapture log("cyclora.app");
    m_window->uploadProgram(TavroProgram::defaultProgram());
    // The choice was cancelled with no machine in the list; the logged line ends in the count of
    // connections.
    QCOMPARE(log.lines().count(QStringLiteral("No connection selected 0")), 1);
    QCOMPARE(m_answers->pending(), 0);
    // One dialog, the choice, was answered, and it showed no warning.
    QCOMPARE(m_answers->answeredClasses().size(), 1);
    QVERIFY(m_answers->alertTexts().isEmpty());
}

void PCRGuiTest::detachedMachineAsksForReplugAndChoiceAgain()
{
    SimulatedMachine *machine = m_bus.addMachine(QStringLiteral("SIM-A"), QStringLiteral("Bench A"));
    newWindow();
    scan();
    pollAll();
    m_bus.unplug(QStringLiteral("SIM-A"));
    pollAll();

    // Twice: the choice picks the detached machine and the replug warning is confirmed, after
    // which the choice opens again. The third choice is cancelled.
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_answers->push(ModalAnswers::chooseMachine(0));
        m_answers->push(ModalAnswers::confirm());
    }
    m_answers->push(ModalAnswers::cancel());
    LogCapture log("cyclora.app");
    m_window->uploadProgram(namedProgram("Never Sent"));
    // One machine was in the list when the last choice was cancelled.
    QCOMPARE(log.lines().count(QStringLiteral("No connection selected 1")), 1);

    QCOMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->alertTexts(), QStringList({PCRGui::replugText(), PCRGui::replugText()}));
    QCOMPARE(machine->messageCount(PCR_PROTOCOL), 0);
}

void PCRGuiTest::unsupportedFirmwareNeverGetsTheProtocol()
{
    // A machine reporting firmware 1 and 7; the window refuses to upload to it.
    SimulatedMachine *machine = m_bus.addMachine(QStringLiteral("SIM-OLD"), QStringLiteral("Old Bench"), 1, 7);
    newWindow();
    scan();
    pollAll();
    QVERIFY(connectionAt(0)->isConnected());

    // The same pattern as for a detached machine, with the firmware warning in place of the replug
    // warning.
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_answers->push(ModalAnswers::chooseMachine(0));
        m_answers->push(ModalAnswers::confirm());
    }
    m_answers->push(ModalAnswers::cancel());
    m_window->uploadProgram(namedProgram("Never Sent"));

    QCOMPARE(m_answers->pending(), 0);
    const QString warning = PCRGui::unsupportedFirmwareText();
    QCOMPARE(m_answers->alertTexts(), QStringList({warning, warning}));
    QVERIFY(warning.contains(QStringLiteral(">www.cyclora.example</a>")));
    QVERIFY(warning.contains(QStringLiteral(">support@cyclora.example</a>")));
    // Has the machine take in what it was sent, so the counts below are complete.
    machine->flushInput();
    QCOMPARE(machine->messageCount(PCR_PROTOCOL), 0);
    // Name and version go out on every attempt, two messages each time; the
    // very first carries the name alone, which the machine cannot take as
    // settings, so it counts three.
    QCOMPARE(machine->messageCount(SOFTWARE_SETTINGS), 3);
    // The last settings the machine took carry the program's name and version 1.6.
    QCOMPARE(QString::fromStdString(machine->softwareSettings().softwarename()), QStringLiteral("Cyclora"));
    QCOMPARE(machine->softwareSettings().softwaremajorversion(), 1u);
    QCOMPARE(machine->softwareSettings().softwareminorversion(), 6u);
}

void PCRGuiTest::supportedMachineReceivesTheProtocol()
{
    SimulatedMachine *machine = m_bus.addMachine(QStringLiteral("SIM-A"), QStringLiteral("Bench A"));
    m_bus.addMachine(QStringLiteral("SIM-B"), QStringLiteral("Bench B"));
    newWindow();
    scan();
    pollAll();

    m_answers->push(ModalAnswers::chooseMachine(0));
    m_window->uploadProgram(namedProgram("Sent To Bench A"));
    // Has the machine take in what it was sent before anything is counted.
    machine->flushInput();

    QCOMPARE(m_answers->pending(), 0);
    QVERIFY(m_answers->alertTexts().isEmpty());
    QCOMPARE(machine->messageCount(PCR_PROTOCOL), 1);
    QCOMPARE(machine->programName(), QStringLiteral("Sent To Bench A"));
    QCOMPARE(m_bus.machine(QStringLiteral("SIM-B"))->messageCount(PCR_PROTOCOL), 0);
    // The machine shows the protocol back: nothing to tell the user.
    QSignalSpy confirmed(connectionAt(0), &TavroConnection::uploadConfirmed);
    pollAll();
    // Runs any queued delivery of the signal.
    QCoreApplication::processEvents();
    QCOMPARE(confirmed.size(), 1);
    QVERIFY(m_answers->alertTexts().isEmpty());
}

void PCRGuiTest::uploadThatDoesNotTakeIsReported()
{
    SimulatedMachine *machine = m_bus.addMachine(QStringLiteral("SIM-A"), QStringLiteral("Bench A"));
    // The machine keeps its own protocol whatever it is sent.
    machine->refuseUploads(true);
    newWindow();
    scan();
    pollAll();
    TavroConnection *connection = connectionAt(0);
    // Registered so the spy can hold the program that the signal carries.
    qRegisterMetaType<TavroProgram>();
    QSignalSpy programs(connection, &TavroConnection::programRecieved);

    m_answers->push(ModalAnswers::chooseMachine(0));
    m_window->uploadProgram(namedProgram("Not Taken"));
    QCOMPARE(machine->messageCount(PCR_PROTOCOL), 1);
    // Queued after the upload: the failure alert comes only at the poll that reads back what the
    // machine holds.
    m_answers->push(ModalAnswers::confirm());
    pollAll();

    const QString factory = QLatin1String(SimulatedMachine::kFactoryProtocolName);
    // QTRY, since the alert may open through the event loop rather than inside the poll.
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->alertTexts(),
             QStringList{PCRGui::uploadFailedText(
                 QStringLiteral("The machine holds \"%1\", not the protocol sent.").arg(factory))});
    QVERIFY(m_answers->alertTexts().first().contains(QStringLiteral("The upload did not take.")));
    // The page shows what the machine holds, not the protocol that did not take.
    QCOMPARE(connection->program().name(), factory);
    QCOMPARE(programs.last().at(0).value<TavroProgram>().name(), factory);
}

void PCRGuiTest::failedUploadLeavesTheRunWhole_data()
{
    QTest::addColumn<bool>("unpluggedOnTheWay");
    QTest::addColumn<QString>("reason");
    QTest::addRow("unplugged between the choice and the upload")
        << true << QStringLiteral("The protocol could not be sent to the machine: The simulated machine was unplugged");
    QTest::addRow("the machine keeps its protocol")
        << false << QStringLiteral("The machine holds \"Long Run\", not the protocol sent.");
}

void PCRGuiTest::failedUploadLeavesTheRunWhole()
{
    QFETCH(bool, unpluggedOnTheWay);
    QFETCH(QString, reason);
    SimulatedMachine *machine = m_bus.addMachine(QStringLiteral("SIM-A"), QStringLiteral("Bench A"));
    newWindow();
    scan();
    pollAll();
    const auto runFor = [this](int seconds) {
        for (int second = 0; second < seconds; ++second) {
            m_bus.advance(1000);
            pollAll();
        }
    };
    m_answers->push(ModalAnswers::chooseMachine(0));
    // The first upload takes, and its run goes on for 20 seconds.
    m_window->uploadProgram(namedProgram("Long Run"));
    runFor(20);

    // A second upload that does not take, while the first protocol runs.
    machine->refuseUploads(!unpluggedOnTheWay);
    // A custom answer that unplugs the machine while the choice is still open, then picks it.
    m_answers->push([this, unpluggedOnTheWay](QWidget *modal) {
        if (unpluggedOnTheWay)
            m_bus.unplug(QStringLiteral("SIM-A"));
        ModalAnswers::chooseMachine(0)(modal);
    });
    m_answers->push(ModalAnswers::confirm());
    m_window->uploadProgram(namedProgram("Not Taken"));
    if (unpluggedOnTheWay) {
        // Three seconds away, then plugged back and found again by a scan.
        runFor(3);
        m_bus.plug(QStringLiteral("SIM-A"));
        scan();
    }
    runFor(20);
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->alertTexts(), QStringList{PCRGui::uploadFailedText(reason)});
    QVERIFY(m_answers->alertTexts().first().contains(QStringLiteral("The upload did not take.")));

    // One run, still going, with the states from before the upload and after it.
    RunDatabase database(m_window->runRecorder()->databasePath());
    QVERIFY(database.open(RunDatabase::Recovery::LeaveUnreadableAlone));
    const QVector<RunSummary> runs = database.newestRuns(10);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().outcome, RunOutcome::Running);
    QCOMPARE(runs.first().protocolName, QStringLiteral("Long Run"));
    // Twenty seconds before the failed upload and twenty after: a run time of at least 40 shows
    // the run went on through it.
    QVERIFY2(runs.first().lastRunTime >= 40, qPrintable(QString::number(runs.first().lastRunTime)));
    const QVector<RecordedState> recorded =
        m_window->runRecorder()->machineRunStates(m_window->pageOf(connectionAt(0))->run()->machineKey());
    QVERIFY(!recorded.isEmpty());
    // The run starts near time 0, so the states from before the failed upload were kept in the
    // same run.
    QVERIFY2(recorded.first().runTime <= 2, qPrintable(QString::number(recorded.first().runTime)));
}

void PCRGuiTest::uploadButtonSendsTheSelectedProtocol()
{
    // The example library becomes the working library before the window starts, so the window
    // loads it.
    QVERIFY(QDir().mkpath(PCRGui::libraryFolderPath()));
    QVERIFY(
        QFile::copy(QStringLiteral(CYCLORA_SOURCE_DIR "/Example/Example Protocols.plf"), PCRGui::workingLibraryPath()));
    SimulatedMachine *machine = m_bus.addMachine(QStringLiteral("SIM-A"), QStringLiteral("Bench A"));
    newWindow();
    scan();
    pollAll();

    // The panel starts on the first name in sorted order, and the button sends it.
    m_answers->push(ModalAnswers::chooseMachine(0));
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("uploadProgram")), Qt::LeftButton);
    machine->flushInput();
    QCOMPARE(m_answers->pending(), 0);
    // The first name in sorted order, sent whole: 7 steps, the first 600 s long.
    QCOMPARE(machine->programName(), QStringLiteral("Colony PCR"));
    QCOMPARE(machine->program().steps_size(), 7);
    QCOMPARE(machine->program().steps(0).time(), 600u);
}

void PCRGuiTest::protocolFromMachinesIsAddedOnce()
{
    // Both machines hold the same factory protocol and report it when asked.
    m_bus.addMachine(QStringLiteral("SIM-A"), QStringLiteral("Bench A"));
    newWindow();
    // Rows before any machine has reported what it holds.
    const int before = m_window->programModel()->rowCount();
    scan();
    pollAll();
    const QString factory = QLatin1String(SimulatedMachine::kFactoryProtocolName);
    QCOMPARE(m_window->programModel()->rowCount(), before + 1);
    QCOMPARE(namesIn(*m_window->programModel()).count(factory), 1);

    // A second machine with the same factory protocol adds a page but no second library entry.
    m_bus.addMachine(QStringLiteral("SIM-B"), QStringLiteral("Bench B"));
    scan();
    pollAll();
    QCOMPARE(tabs()->count(), 3);
    QCOMPARE(namesIn(*m_window->programModel()).count(factory), 1);
    QCOMPARE(m_window->programModel()->rowCount(), before + 1);
}

void PCRGuiTest::saveDataProposesTheMachineName_data()
{
    QTest::addColumn<QString>("machineName");
    QTest::addColumn<bool>("nameArrived");
    QTest::addColumn<QString>("proposal");
    QTest::addRow("named machine") << QStringLiteral("Bench A") << true << QStringLiteral("Bench A-data.csv");
    // Without a poll the machine's name never arrives, so the proposal is "-data.csv", with
    // nothing before the dash.
    QTest::addRow("name not yet reported") << QStringLiteral("Bench A") << false << QStringLiteral("-data.csv");
    QTest::addRow("name that reads as a path")
        << QStringLiteral("../Lab/2") << true << QStringLiteral("..-Lab-2-data.csv");
}

void PCRGuiTest::saveDataProposesTheMachineName()
{
    QFETCH(QString, machineName);
    QFETCH(bool, nameArrived);
    QFETCH(QString, proposal);

    m_bus.addMachine(QStringLiteral("SIM-A"), machineName);
    newWindow();
    scan();
    if (nameArrived) {
        pollAll();
        // Two seconds of a run: the first state starts the plot, the second is kept.
        m_bus.machine(QStringLiteral("SIM-A"))->command(RUNNING);
        for (int second = 0; second < 3; ++second) {
            m_bus.advance(1000);
            pollAll();
        }
    }

    const QString target = homeFile(QStringLiteral("saved.csv"));
    m_answers->push(ModalAnswers::chooseMachine(0));
    // FileChooser answers the next file dialog with this path instead of showing one.
    FileChooser::setNextAnswer(target);
    m_window->findChild<QAction *>(QStringLiteral("actionSave"))->trigger();

    QCOMPARE(m_answers->pending(), 0);
    // The answer was taken, so a file dialog was asked for.
    QVERIFY(!FileChooser::hasPendingAnswer());
    const FileChooser::Request request = FileChooser::lastRequest();
    QVERIFY(request.save);
    QCOMPARE(request.caption, QStringLiteral("Save data"));
    QCOMPARE(request.startPath, proposal);
    QCOMPARE(request.filter, QStringLiteral("Comma separated values (*.csv)"));

    const QList<QByteArray> lines = readAll(target).split('\n');
    QVERIFY(lines.size() >= 2);
    // Lines end in CR LF, so splitting at '\n' leaves '\r' at the end of each line.
    QCOMPARE(lines.first(), QByteArray("system_time(secs),time(secs),block_temp(C),lid_temp(C),probe1_temp(C)\r"));
    if (nameArrived)
        QVERIFY2(lines.size() > 2 && !lines.at(1).isEmpty(), "the plotted states are in the file");
    // The window says where the file went.
    auto *notice = m_window->findChild<QLabel *>(QStringLiteral("saveNotice"));
    QVERIFY(notice);
    QVERIFY(notice->isVisible());
    // The path is shown with the platform's own separators.
    const QString said = QStringLiteral("The data was saved to %1.").arg(QDir::toNativeSeparators(target));
    QCOMPARE(notice->text(), said);
    QCOMPARE(notice->toolTip(), said);
}

void PCRGuiTest::saveDataWithoutMachinesAsksNothing()
{
    newWindow();
    FileChooser::setNextAnswer(homeFile(QStringLiteral("never.csv")));
    m_answers->push(ModalAnswers::cancel());
    // With no machine there is no choice and no file dialog: the queued cancel and the file answer
    // are both left unused.
    m_window->on_actionSave_triggered();
    QCOMPARE(m_answers->pending(), 1);
    QVERIFY(FileChooser::hasPendingAnswer());
    // FileChooser's answer outlives the window and would answer the next case's dialog, so it is
    // cleared here.
    FileChooser::setNextAnswer(QString());
    QVERIFY(!QFileInfo::exists(homeFile(QStringLiteral("never.csv"))));
}

void PCRGuiTest::saveDataOffersTheShownMachine_data()
{
    QTest::addColumn<int>("shownTab"); // 0 is the protocol library
    QTest::addColumn<int>("offeredRow");
    QTest::addColumn<QString>("proposal");
    // Tab 0 is the library, and then the first machine is offered; tab n offers machine row n - 1.
    QTest::addRow("the library shows: the first machine") << 0 << 0 << QStringLiteral("Bench A-data.csv");
    QTest::addRow("the first machine's page") << 1 << 0 << QStringLiteral("Bench A-data.csv");
    QTest::addRow("the second machine's page") << 2 << 1 << QStringLiteral("Bench B-data.csv");
    QTest::addRow("the third machine's page") << 3 << 2 << QStringLiteral("Bench C-data.csv");
}

void PCRGuiTest::saveDataOffersTheShownMachine()
{
    QFETCH(int, shownTab);
    QFETCH(int, offeredRow);
    QFETCH(QString, proposal);
    m_bus.addMachine(QStringLiteral("SIM-A"), QStringLiteral("Bench A"));
    m_bus.addMachine(QStringLiteral("SIM-B"), QStringLiteral("Bench B"));
    m_bus.addMachine(QStringLiteral("SIM-C"), QStringLiteral("Bench C"));
    newWindow();
    scan();
    pollAll();
    QCOMPARE(tabs()->count(), 4);
    tabs()->setCurrentIndex(shownTab);

    // -2 is neither a row nor the -1 written when the dialog has no table, so an unchanged value
    // shows the answer never ran.
    int offered = -2;
    m_answers->push(ModalAnswers::acceptOffered(&offered));
    FileChooser::setNextAnswer(homeFile(QStringLiteral("offered.csv")));
    m_window->on_actionSave_triggered();

    QCOMPARE(m_answers->pending(), 0);
    QCOMPARE(offered, offeredRow);
    QCOMPARE(FileChooser::lastRequest().startPath, proposal);
}

void PCRGuiTest::keyboardShortcuts_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("effect");
    QTest::addRow("Alt+F opens the File menu") << QKeySequence(QStringLiteral("Alt+F")) << "file menu";
    QTest::addRow("Ctrl+S saves the edited protocol") << QKeySequence(QKeySequence::Save) << "protocol saved";
    QTest::addRow("Ctrl+Q quits") << QKeySequence(QStringLiteral("Ctrl+Q")) << "quit";
    QTest::addRow("Ctrl+W closes the Run History") << QKeySequence(QStringLiteral("Ctrl+W")) << "history closed";
    QTest::addRow("Escape closes the Run History") << QKeySequence(Qt::Key_Escape) << "history closed";
    QTest::addRow("F1 opens the user guide") << QKeySequence(Qt::Key_F1) << "user guide";
}

void PCRGuiTest::keyboardShortcuts()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, effect);
    newWindow();
    // Made the active window so its shortcuts receive the keys.
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QWidget *target = m_window.get();

    // The name field of the protocol form that shows (each kind of protocol has its own).
    QLineEdit *nameField = nullptr;
    // Keeps the last visible field found; the hidden forms' fields are passed over.
    for (QLineEdit *field : m_window->findChildren<QLineEdit *>(QStringLiteral("protocolName")))
        nameField = field->isVisible() ? field : nameField;
    if (effect == QLatin1String("protocol saved")) {
        QVERIFY(nameField);
        QVERIFY(!namesIn(*m_window->programModel()).contains(QStringLiteral("Saved By Key")));
        nameField->setFocus();
        nameField->selectAll();
        // The text is all selected, so typing replaces the name.
        QTest::keyClicks(nameField, QStringLiteral("Saved By Key"));
        target = nameField;
    } else if (effect == QLatin1String("history closed")) {
        // The history window is opened and made active, so Ctrl+W and Escape go to it.
        m_window->findChild<QAction *>(QStringLiteral("actionRunHistory"))->trigger();
        target = m_window->runHistoryWindow();
        QVERIFY(target && target->isVisible());
        QApplication::setActiveWindow(target);
        QVERIFY(QTest::qWaitForWindowActive(target));
    }
    QTest::keySequence(target, keys);

    if (effect == QLatin1String("file menu")) {
        auto *menu = m_window->findChild<QMenu *>(QStringLiteral("menuFile"));
        QTRY_VERIFY(menu->isVisible());
        // Closed so the open menu does not outlast the case.
        menu->close();
    } else if (effect == QLatin1String("protocol saved")) {
        QVERIFY(namesIn(*m_window->programModel()).contains(QStringLiteral("Saved By Key")));
    } else if (effect == QLatin1String("quit")) {
        QVERIFY(!m_window->isVisible());
    } else if (effect == QLatin1String("user guide")) {
        // The guide was handed to the desktop's file handler, which records it in m_openedUrls.
        QCOMPARE(m_openedUrls.size(), 1);
        const QFileInfo guide(m_openedUrls.first().toLocalFile());
        QCOMPARE(guide.fileName(), QStringLiteral("user-guide.md"));
        QVERIFY2(guide.isFile(), qPrintable(guide.filePath()));
        QCOMPARE(m_answers->alertTexts(), QStringList());
    } else {
        // The two history rows: the history window is gone and the main window stays.
        QVERIFY(!m_window->runHistoryWindow()->isVisible());
        QVERIFY(m_window->isVisible());
    }
}

void PCRGuiTest::failedDataSaveIsReported()
{
    m_bus.addMachine(QStringLiteral("SIM-A"), QStringLiteral("Bench A"));
    newWindow();
    scan();
    pollAll();
    // The machine has gone; its page still holds the data.
    m_bus.unplug(QStringLiteral("SIM-A"));
    pollAll();
    // Inside a folder that does not exist, so the file cannot be written.
    const QString unreachable = homeFile(QStringLiteral("no such folder/run.csv"));
    m_answers->push(ModalAnswers::chooseMachine(0));
    // For the box that reports the failed save.
    m_answers->push(ModalAnswers::confirm());
    FileChooser::setNextAnswer(unreachable);
    m_window->on_actionSave_triggered();
    QCOMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->alertTexts().size(), 1);
    QVERIFY2(m_answers->alertTexts().first().contains(QStringLiteral("no such folder/run.csv")),
             qPrintable(m_answers->alertTexts().first()));
    // A file that was not written is never said to be saved.
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("saveNotice"))->text(), QString());
}

void PCRGuiTest::exportThenImportRoundTrips()
{
    // With the source tree as the program's folder, the Example folder beneath it is found.
    const QString applicationDirectory = QStringLiteral(CYCLORA_SOURCE_DIR);
    const QString example = applicationDirectory + QStringLiteral("/Example/Example Protocols.plf");
    newWindow(applicationDirectory);
    QCOMPARE(m_window->exampleFolder(), applicationDirectory + QStringLiteral("/Example"));

    FileChooser::setNextAnswer(example);
    m_window->on_actionImport_triggered();
    // The import reads in the background; wait for it to end.
    QTRY_VERIFY(!m_window->isImporting());
    FileChooser::Request request = FileChooser::lastRequest();
    QVERIFY(!request.save);
    QCOMPARE(request.caption, QStringLiteral("Open File"));
    QCOMPARE(request.startPath, m_window->exampleFolder());
    QCOMPARE(request.filter, QStringLiteral("Protocol libraries (*.plf)"));
    const QStringList examples = {QStringLiteral("Standard PCR"), QStringLiteral("Colony PCR"),
                                  QStringLiteral("Oligo Annealing Ramp"), QStringLiteral("Incubation at 37 C")};
    // The names come in the order the file lists them.
    QCOMPARE(namesIn(*m_window->programModel()), examples);

    const QString exported = homeFile(QStringLiteral("exported.plf"));
    FileChooser::setNextAnswer(exported);
    m_window->findChild<QAction *>(QStringLiteral("actionExportFile"))->trigger();
    request = FileChooser::lastRequest();
    QVERIFY(request.save);
    QCOMPARE(request.caption, QStringLiteral("Save File"));
    QCOMPARE(request.startPath, m_window->exampleFolder());
    QCOMPARE(request.filter, QStringLiteral("Protocol libraries (*.plf)"));
    QVERIFY(m_answers->alertTexts().isEmpty());

    // A second window, as at another start with an empty library, imports it back.
    m_window.reset();
    TemporaryHome otherHome;
    QVERIFY(otherHome.isValid());
    // The second window starts with an empty library, as checked next.
    newWindow();
    QCOMPARE(m_window->programModel()->rowCount(), 0);
    FileChooser::setNextAnswer(exported);
    m_window->findChild<QAction *>(QStringLiteral("actionImport"))->trigger();
    QTRY_VERIFY(!m_window->isImporting());
    QCOMPARE(namesIn(*m_window->programModel()), examples);
    for (int row = 0; row < examples.size(); ++row) {
        TavroProgramModel original;
        // The example file read again into a model of its own, to compare each protocol field by
        // field.
        ProgramExporter::importProgramLibraryFromFile(example, original);
        const TavroProgram &expected = original.programAt(row);
        const TavroProgram &actual = m_window->programModel()->programAt(row);
        QCOMPARE(actual.lidtemp(), expected.lidtemp());
        QCOMPARE(actual.steps_size(), expected.steps_size());
        for (int step = 0; step < expected.steps_size(); ++step) {
            QCOMPARE(actual.steps(step).type(), expected.steps(step).type());
            QCOMPARE(actual.steps(step).target(), expected.steps(step).target());
            QCOMPARE(actual.steps(step).time(), expected.steps(step).time());
        }
    }
    // The window writes its library on closing, while its home is still there.
    m_window.reset();
}

void PCRGuiTest::failedImportKeepsWhatWasReadAndTells()
{
    newWindow();
    const QString broken = homeFile(QStringLiteral("broken.plf"));
    QVERIFY(writeAll(broken, kOneGoodProtocol + "  - program: No Steps\n    lid temperature: 105\n"));
    FileChooser::setNextAnswer(broken);
    m_answers->push(ModalAnswers::confirm());
    m_window->on_actionImport_triggered();

    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(namesIn(*m_window->programModel()), QStringList({QStringLiteral("Kept")}));
    QCOMPARE(m_answers->alertTexts().size(), 1);
    const QString text = m_answers->alertTexts().first();
    // The protocol read before the error stays in the library, and the alert gives the count.
    QVERIFY2(text.contains(QStringLiteral("The protocols read before the error (1) were added.")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("key not found: steps")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("line 10, column")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("broken.plf")), qPrintable(text));
}

void PCRGuiTest::failedExportIsReported()
{
    newWindow();
    const QString unreachable = homeFile(QStringLiteral("no such folder/library.plf"));
    FileChooser::setNextAnswer(unreachable);
    m_answers->push(ModalAnswers::confirm());
    m_window->on_actionExportFile_triggered();
    QCOMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->alertTexts().size(), 1);
    QVERIFY2(m_answers->alertTexts().first().contains(QStringLiteral("no such folder/library.plf")),
             qPrintable(m_answers->alertTexts().first()));
    QVERIFY(!QFileInfo::exists(unreachable));

    // A cancelled dialog writes nothing and says nothing.
    FileChooser::setNextAnswer(QString());
    m_window->on_actionExportFile_triggered();
    QCOMPARE(m_answers->alertTexts().size(), 1);
}

void PCRGuiTest::closingWritesTheLibrary()
{
    QVERIFY(writeAll(PCRGui::workingLibraryPath(), kOneGoodProtocol));
    newWindow();
    QCOMPARE(namesIn(*m_window->programModel()), QStringList({QStringLiteral("Kept")}));
    // Reported twice under one name, the protocol is written to the file once.
    m_window->programUpdated(namedProgram("From A Machine"), true);
    m_window->programUpdated(namedProgram("From A Machine"), true);

    // close() returns true once the window has closed, having written the library.
    QVERIFY(m_window->close());
    QVERIFY(!m_window->isVisible());
    QCOMPARE(namesInFile(PCRGui::workingLibraryPath()),
             QStringList({QStringLiteral("Kept"), QStringLiteral("From A Machine")}));
}

void PCRGuiTest::largeImportShowsProgressOnlyWhenSlow_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("shown");
    // The import is never over before the window's next turn: its protocols
    // come in through the event loop.
    QTest::addRow("slower than the delay") << 0 << true;
    // An hour's delay outlasts any import, so no dialog shows.
    QTest::addRow("quicker than the delay") << 60 * 60 * 1000 << false;
}

void PCRGuiTest::largeImportShowsProgressOnlyWhenSlow()
{
    QFETCH(int, delay);
    QFETCH(bool, shown);
    const int size = 600;
    const QString imported = homeFile(QStringLiteral("large.plf"));
    QVERIFY(writeAll(imported, libraryOf(size)));
    newWindow();
    m_window->programUpdated(namedProgram("Already There"), true);
    // Set before the import starts, so that import uses it.
    m_window->setImportProgressDelay(delay);
    // Watching starts after the window is up, so only a dialog shown during the import counts.
    ProgressWatch watch;

    FileChooser::setNextAnswer(imported);
    m_window->on_actionImport_triggered();
    // The call returns with the import still under way.
    QVERIFY(m_window->isImporting());
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isImporting(), 30000);

    QCOMPARE(watch.shown, shown);
    QCOMPARE(m_window->programModel()->count(), size + 1);
    // Protocols already there stay first, ahead of the imported ones.
    QCOMPARE(namesIn(*m_window->programModel()).constFirst(), QStringLiteral("Already There"));
    QCOMPARE(namesIn(*m_window->programModel()).constLast(), QStringLiteral("Protocol %1").arg(size));
    QVERIFY(m_answers->alertTexts().isEmpty());
    // Over: the dialog is gone, and another import can be started.
    QTRY_VERIFY(!m_window->findChild<QProgressDialog *>());
    QVERIFY(m_window->findChild<QAction *>(QStringLiteral("actionImport"))->isEnabled());
}

void PCRGuiTest::filesAskedForAreImportedInTurn()
{
    // From the command line or a later start: a large file read in the
    // background, a small one asked for meanwhile, and one that is not there.
    const QString large = homeFile(QStringLiteral("large.plf"));
    QVERIFY(writeAll(large, libraryOf(300, QStringLiteral("Large"))));
    const QString small = homeFile(QStringLiteral("small.plf"));
    QVERIFY(writeAll(small, kOneGoodProtocol));
    const QString missing = homeFile(QStringLiteral("gone.plf"));
    newWindow();
    // An hour, so no progress dialog opens to take the confirm queued for the alert.
    m_window->setImportProgressDelay(60 * 60 * 1000);
    m_answers->push(ModalAnswers::confirm());

    m_window->importLibraryFiles({large});
    QVERIFY(m_window->isImporting());
    // Asked for while the large file is still being read: these wait their turn.
    m_window->importLibraryFiles({small, missing});
    // Nothing has been added yet when the second call returns.
    QCOMPARE(m_window->programModel()->count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isImporting() && m_answers->pending() == 0, 30000);

    const QStringList names = namesIn(*m_window->programModel());
    // 300 from the large file, then "Kept" from the small one, in the order they were asked for;
    // the missing file adds nothing and is named in the one alert.
    QCOMPARE(names.size(), 301);
    QCOMPARE(names.constFirst(), QStringLiteral("Large 1"));
    QCOMPARE(names.at(299), QStringLiteral("Large 300"));
    QCOMPARE(names.constLast(), QStringLiteral("Kept"));
    QCOMPARE(m_answers->alertTexts().size(), 1);
    QVERIFY2(m_answers->alertTexts().first().contains(QStringLiteral("gone.plf")),
             qPrintable(m_answers->alertTexts().first()));
}

void PCRGuiTest::failedLargeImportKeepsWhatWasReadAndTells()
{
    const QByteArray good = libraryOf(400, QStringLiteral("Imported"));
    // The last four bytes of the generated library are dropped and a record without steps is
    // appended.
    const QByteArray text = good.left(good.size() - 4) + "  - program: No Steps\n    lid temperature: 105\n";
    const QString imported = homeFile(QStringLiteral("broken.plf"));
    QVERIFY(writeAll(imported, text));
    TavroProgramModel inOneGo;
    QString error;
    // The same text read in one go gives the reference error and the names read before it.
    QVERIFY(!ProgramExporter::importLibraryText(text, inOneGo, &error));
    newWindow();
    // The only modal dialog to answer is the alert; a progress dialog would
    // take its answer on a slow machine.
    m_window->setImportProgressDelay(60 * 60 * 1000);

    m_answers->push(ModalAnswers::confirm());
    FileChooser::setNextAnswer(imported);
    m_window->on_actionImport_triggered();
    QVERIFY(m_window->isImporting());
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isImporting(), 30000);
    QTRY_COMPARE(m_answers->pending(), 0);

    QCOMPARE(namesIn(*m_window->programModel()), namesIn(inOneGo));
    QCOMPARE(m_answers->alertTexts().size(), 1);
    // The alert is rich text, so the error appears in it HTML-escaped.
    QVERIFY2(m_answers->alertTexts().first().contains(error.toHtmlEscaped()),
             qPrintable(m_answers->alertTexts().first()));
    QVERIFY(m_answers->alertTexts().first().contains(
        QStringLiteral("The protocols read before the error (%1) were added.").arg(inOneGo.count())));
}

void PCRGuiTest::importReadsOffTheWindowsThread_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QStringList>("imported");
    QTest::addRow("library") << QStringLiteral("file") << QString() << QStringList({QStringLiteral("Kept")});
    // Opening a pipe waits for a writer that never comes: it is refused
    // unopened, and the window goes on meanwhile.
    QTest::addRow("pipe") << QStringLiteral("pipe") << QStringLiteral("not a regular file") << QStringList();
    QTest::addRow("empty file") << QStringLiteral("empty") << QStringLiteral("holds no protocols") << QStringList();
}

void PCRGuiTest::importReadsOffTheWindowsThread()
{
    QFETCH(QString, kind);
    QFETCH(QString, told);
    QFETCH(QStringList, imported);
    const QString path = homeFile(QStringLiteral("chosen.plf"));
    if (kind == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(writeAll(path, kind == QLatin1String("file") ? kOneGoodProtocol : QByteArray()));
    newWindow();
    // Only rows that expect an alert queue an answer to it.
    if (!told.isEmpty())
        m_answers->push(ModalAnswers::confirm());

    FileChooser::setNextAnswer(path);
    m_window->on_actionImport_triggered();
    // Back before the file has been opened: the reading is the loader's.
    QVERIFY(m_window->isImporting());
    QTRY_VERIFY(!m_window->isImporting());
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(namesIn(*m_window->programModel()), imported);
    if (told.isEmpty()) {
        QVERIFY(m_answers->alertTexts().isEmpty());
        return;
    }
    QCOMPARE(m_answers->alertTexts().size(), 1);
    QVERIFY2(m_answers->alertTexts().first().contains(told), qPrintable(m_answers->alertTexts().first()));
    QVERIFY2(m_answers->alertTexts().first().contains(QStringLiteral("chosen.plf")),
             qPrintable(m_answers->alertTexts().first()));
}

void PCRGuiTest::importWithNamesAMachineCannotHoldAsksFirst_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addRow("imported under the new names") << true;
    QTest::addRow("nothing imported") << false;
}

void PCRGuiTest::importWithNamesAMachineCannotHoldAsksFirst()
{
    QFETCH(bool, accept);
    const QString path = homeFile(QStringLiteral("greek.plf"));
    QVERIFY(writeAll(path, QStringLiteral("program library:\n"
                                          "  - {program: Plain, lid temperature: 1, steps: []}\n"
                                          "  - {program: \"\u03a9mega\", lid temperature: 1, steps: []}\n")
                               .toUtf8()));
    newWindow();
    QStringList namesWhenAsked;
    // Records the library as it stands when the question comes, then confirms or cancels per row.
    m_answers->push([&](QWidget *modal) {
        namesWhenAsked = namesIn(*m_window->programModel());
        (accept ? ModalAnswers::confirm() : ModalAnswers::cancel())(modal);
    });
    FileChooser::setNextAnswer(path);
    m_window->on_actionImport_triggered();
    QTRY_VERIFY(!m_window->isImporting());
    QCOMPARE(m_answers->pending(), 0);

    // Asked before any protocol of the file was in the library.
    QCOMPARE(namesWhenAsked, QStringList());
    QCOMPARE(m_answers->alertTexts().size(), 1);
    const QString text = m_answers->alertTexts().first();
    // The alert lists each name with the form it will take on a machine, and the count of names
    // that change.
    QVERIFY2(text.contains(QStringLiteral("\u03a9mega \u2192 ?mega")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Names that change: 1.")), qPrintable(text));
    // Cancelled, nothing from the file is imported, not even the name that needs no change.
    QCOMPARE(namesIn(*m_window->programModel()),
             accept ? QStringList({QStringLiteral("Plain"), QStringLiteral("?mega")}) : QStringList());
}

void PCRGuiTest::closingDuringTheLoadWritesTheWholeLibrary()
{
    const int size = 600;
    QVERIFY(writeAll(PCRGui::workingLibraryPath(), libraryOf(size)));
    newWindow();
    // The window is up before the library is in.
    QVERIFY(m_window->workingLibrary()->isLoading());
    QVERIFY(m_window->programModel()->count() < size);
    // Added while the load goes on.
    m_window->programUpdated(namedProgram("From A Machine"), true);

    QVERIFY(m_window->close());
    const QStringList written = namesInFile(PCRGui::workingLibraryPath());
    QCOMPARE(written.size(), size + 1);
    // The protocol added during the load is written first, the loaded ones after it, all 600 of
    // them.
    QCOMPARE(written.constFirst(), QStringLiteral("From A Machine"));
    QCOMPARE(written.constLast(), QStringLiteral("Protocol %1").arg(size));
}

void PCRGuiTest::closingWithAnEmptyLibraryWritesAnEmptyList()
{
    newWindow();
    QCOMPARE(m_window->programModel()->rowCount(), 0);
    QVERIFY(m_window->close());
    const QByteArray written = readAll(PCRGui::workingLibraryPath());
    // An empty library is still written, as an empty list under the library key.
    QVERIFY2(written.contains("program library:"), written.constData());
    QVERIFY2(written.contains("[]"), written.constData());
    QVERIFY(namesInFile(PCRGui::workingLibraryPath()).isEmpty());
}

void PCRGuiTest::failedCloseWriteAsksToCloseOrStay_data()
{
    QTest::addColumn<bool>("closeAnyway");
    QTest::addRow("closes anyway") << true;
    QTest::addRow("stays open") << false;
}

void PCRGuiTest::failedCloseWriteAsksToCloseOrStay()
{
    QFETCH(bool, closeAnyway);
    newWindow();
    m_window->show();
    // A folder where the library file belongs: the file cannot be replaced.
    QVERIFY(QDir().mkpath(PCRGui::workingLibraryPath()));
    m_answers->push(closeAnyway ? ModalAnswers::confirm() : ModalAnswers::cancel());
    // close() returns false when the user chooses to stay.
    QCOMPARE(m_window->close(), closeAnyway);
    QCOMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->alertTexts().size(), 1);
    QVERIFY2(m_answers->alertTexts().first().contains(QStringLiteral("Current Library.plf")),
             qPrintable(m_answers->alertTexts().first()));
    QCOMPARE(m_window->isVisible(), !closeAnyway);
    if (closeAnyway)
        return;

    // The user makes room, and the next close writes the library.
    m_window->programUpdated(namedProgram("Kept Open"), false);
    // Room is made, and the next close writes without another alert.
    QVERIFY(QDir(PCRGui::workingLibraryPath()).removeRecursively());
    QVERIFY(m_window->close());
    QCOMPARE(m_answers->alertTexts().size(), 1);
    QCOMPARE(namesInFile(PCRGui::workingLibraryPath()), QStringList({QStringLiteral("Kept Open")}));
}

void PCRGuiTest::sessionEndWritesTheLibraryAsideAndTellsAtNextStart()
{
    newWindow();
    m_window->programUpdated(namedProgram("Edited Today"), false);
    // The working file cannot be replaced (a folder took its name), the folder
    // itself can still be written.
    QVERIFY(QDir().mkpath(PCRGui::workingLibraryPath()));
    // At session end the window asks nothing and writes the library beside the working file
    // instead.
    m_window->closeForSessionEnd();
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_answers->alertTexts().size(), 0);
    const QStringList aside =
        QDir(PCRGui::libraryFolderPath()).entryList({QStringLiteral("Current Library.plf.unsaved-*")}, QDir::Files);
    // One file, named after the working library with an "unsaved-" suffix.
    QCOMPARE(aside.size(), 1);
    const QString asidePath = PCRGui::libraryFolderPath() + QLatin1Char('/') + aside.first();
    QCOMPARE(namesInFile(asidePath), QStringList({QStringLiteral("Edited Today")}));

    // The next start says where the library went, once.
    QVERIFY(QDir(PCRGui::workingLibraryPath()).removeRecursively());
    // For the alert at the next start, which names the file set aside.
    m_answers->push(ModalAnswers::confirm());
    newWindow();
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->alertTexts().size(), 1);
    QVERIFY2(m_answers->alertTexts().first().contains(aside.first()), qPrintable(m_answers->alertTexts().first()));
    QVERIFY(m_window->close());
    // A third start.
    newWindow();
    // Gives a delayed alert time to show; none comes, so it is told only once.
    QTest::qWait(50);
    QCOMPARE(m_answers->alertTexts().size(), 1);
}

void PCRGuiTest::unreadableLibraryIsKeptAsideAndReported_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QString>("readerError");
    QTest::addColumn<QStringList>("kept");
    // Text that stops being YAML, or a protocol that is wrong, keeps the
    // protocols before it, and the alert says how many.
    QTest::addRow("text that is not YAML")
        << QByteArray("...\n---\nprogram library:\n  - program: [Cut\n") << QStringLiteral("yaml-cpp: error at line")
        << QStringList({QStringLiteral("Kept")});
    QTest::addRow("protocol without steps")
        << QByteArray("  - program: No Steps\n    lid temperature: 105\n") << QStringLiteral("key not found: steps")
        << QStringList({QStringLiteral("Kept")});
    QTest::addRow("text that is not YAML inside the first protocol")
        << QByteArray("        note: [Cut\n") << QStringLiteral("yaml-cpp: error at line") << QStringList();
}

void PCRGuiTest::unreadableLibraryIsKeptAsideAndReported()
{
    QFETCH(QByteArray, tail);
    QFETCH(QString, readerError);
    QFETCH(QStringList, kept);
    const QByteArray original = kOneGoodProtocol + tail;
    QVERIFY(writeAll(PCRGui::workingLibraryPath(), original));

    // Queued before the window starts, since the alert comes once the window is up.
    m_answers->push(ModalAnswers::confirm());
    newWindow();
    // The records read before the fault are kept.
    QCOMPARE(namesIn(*m_window->programModel()), kept);
    const QStringList aside =
        QDir(PCRGui::libraryFolderPath()).entryList({QStringLiteral("Current Library.plf.unreadable-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    const QString asidePath = PCRGui::libraryFolderPath() + QLatin1Char('/') + aside.first();
    // The unreadable file is set aside byte for byte.
    QCOMPARE(readAll(asidePath), original);

    // The user is told once the window is up: which file, and where it failed.
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->alertTexts().size(), 1);
    const QString text = m_answers->alertTexts().first();
    QVERIFY2(text.contains(readerError), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("column")), qPrintable(text));
    QVERIFY2(text.contains(aside.first()), qPrintable(text));
    const QString keptText =
        kept.isEmpty()
            ? QStringLiteral("No protocol could be read before the error.")
            : QStringLiteral("The protocols read before the error (%1) are in the library.").arg(kept.size());
    QVERIFY2(text.contains(keptText), qPrintable(text));

    QVERIFY(m_window->close());
    // Closing writes the protocols that were kept; the set-aside file is left as it was.
    QCOMPARE(namesInFile(PCRGui::workingLibraryPath()), kept);
    QCOMPARE(readAll(asidePath), original);
}

void PCRGuiTest::duplicateNamesInTheWorkingLibraryAreTold()
{
    QVERIFY(writeAll(PCRGui::workingLibraryPath(),
                     kOneGoodProtocol + kOneGoodProtocol.mid(kOneGoodProtocol.indexOf("  - program: Kept"))));
    m_answers->push(ModalAnswers::confirm());
    newWindow();
    QCOMPARE(namesIn(*m_window->programModel()), QStringList({QStringLiteral("Kept"), QStringLiteral("Kept (2)")}));
    QTRY_COMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->alertTexts().size(), 1);
    QVERIFY2(m_answers->alertTexts().first().contains(
                 QStringLiteral("Protocols of the working library whose name an earlier protocol already had: 1.")),
             qPrintable(m_answers->alertTexts().first()));
}

void PCRGuiTest::terminationSignalClosesFromInsideADialog()
{
    m_bus.addMachine(QStringLiteral("SIM-A"), QStringLiteral("Bench A"));
    newWindow();
    // Turns SIGTERM into the terminationRequested signal, which is wired to the session-end close.
    TerminationSignalWatcher watcher;
    QVERIFY(watcher.isWatching());
    connect(&watcher, &TerminationSignalWatcher::terminationRequested, m_window.get(),
            [this] { m_window->closeForSessionEnd(); });
    scan();
    pollAll();
    // An unsaved change, so session end has a library to write.
    m_window->programUpdated(namedProgram("Edited Today"), false);
    // Unplugged, so choosing the machine brings up the replug warning.
    m_bus.unplug(QStringLiteral("SIM-A"));
    pollAll();

    // While the replug warning is open, the session ends.
    m_answers->push(ModalAnswers::chooseMachine(0));
    // Runs while the replug warning is open: the signal arrives inside that dialog's loop.
    m_answers->push([](QWidget *) { ::raise(SIGTERM); });
    m_answers->push(ModalAnswers::chooseMachine(0)); // must not be asked for
    m_window->uploadProgram(namedProgram("Never Sent"));

    // The third answer is still queued: the choice did not open again after the session end.
    QCOMPARE(m_answers->pending(), 1);
    QVERIFY(!m_window->isVisible());
    // No modal dialog is left open.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(namesInFile(PCRGui::workingLibraryPath()).contains(QStringLiteral("Edited Today")));
}

void PCRGuiTest::sessionEndDuringANameDialogClosesWithTheLibrary_data()
{
    QTest::addColumn<QString>("command");
    QTest::addRow("import") << QStringLiteral("import");
    QTest::addRow("make copy") << QStringLiteral("copy");
}

void PCRGuiTest::sessionEndDuringANameDialogClosesWithTheLibrary()
{
    QFETCH(QString, command);
    QVERIFY(writeAll(PCRGui::workingLibraryPath(), kOneGoodProtocol));
    newWindow();
    TerminationSignalWatcher watcher;
    QVERIFY(watcher.isWatching());
    // The same wiring as for a termination signal.
    connect(&watcher, &TerminationSignalWatcher::terminationRequested, m_window.get(),
            [this] { m_window->closeForSessionEnd(); });
    // Copying "Kept" twice: the second copy's name is taken.
    m_window->programUpdated(namedProgram("Kept (copy)"), false);

    // The name dialog opens for the taken name, and the session ends.
    m_answers->push([](QWidget *) { ::raise(SIGTERM); });
    m_answers->push(ModalAnswers::cancel()); // must not be asked for
    if (command == QLatin1String("import")) {
        const QString file = homeFile(QStringLiteral("again.plf"));
        QVERIFY(writeAll(file, kOneGoodProtocol));
        FileChooser::setNextAnswer(file);
        m_window->on_actionImport_triggered();
        QTRY_VERIFY(!m_window->isImporting());
    } else {
        auto *copyButton = m_window->findChild<QAbstractButton *>(QStringLiteral("makeCopyButton"));
        QVERIFY(copyButton);
        copyButton->click();
    }
    QCOMPARE(m_answers->pending(), 1);
    // Exactly one dialog was answered: the name dialog.
    QCOMPARE(m_answers->answeredClasses(), QStringList({QStringLiteral("SaveProtocolNamePopup")}));
    QVERIFY(!m_window->isVisible());
    // Destroying the window writes the library.
    m_window.reset();
    // The record that waited for a name is kept under the next free counter name.
    QCOMPARE(namesInFile(PCRGui::workingLibraryPath()),
             QStringList({QStringLiteral("Kept"), QStringLiteral("Kept (copy)"), QStringLiteral("Kept (2)")}));
}

void PCRGuiTest::machineProtocolWithoutAUsableNameOpensNoDialog()
{
    // Longer than a protocol name may be.
    const QString longName = QStringLiteral("A protocol name far beyond the limit");
    TavroProgram reported = TavroProgram::defaultProgram();
    reported.setName(longName);
    m_bus.addMachine(QStringLiteral("SIM-A"), QStringLiteral("Bench A"))->loadProgram(reported.protocol());
    newWindow();
    // Left queued if no dialog asks for a name.
    m_answers->push(ModalAnswers::cancel()); // must not be asked for
    scan();
    pollAll();
    // A second poll, for what the machine sends in answer to the first.
    pollAll();
    QCOMPARE(m_answers->pending(), 1);
    // The protocol is stored under the machine's name and no dialog is opened.
    QCOMPARE(namesIn(*m_window->programModel()), QStringList({QStringLiteral("Bench A")}));
}

void PCRGuiTest::runPicksUpAfterARestart()
{
    m_bus.addMachine(QStringLiteral("SIM-A"), QStringLiteral("Bench A"));
    newWindow();
    scan();
    pollAll();
    m_answers->push(ModalAnswers::chooseMachine(0));
    m_window->uploadProgram(namedProgram("Long Run"));
    const auto runFor = [this](int seconds) {
        for (int second = 0; second < seconds; ++second) {
            m_bus.advance(1000);
            pollAll();
        }
    };
    // Thirty seconds of run while the window watches.
    runFor(30);

    // The program ends; the machine runs on unseen, and the program starts again.
    m_window.reset();
    m_bus.advance(20000);
    newWindow();
    scan();
    // The new window finds the machine and watches 10 seconds more.
    runFor(10);

    // The record holds one run with the states from before and after.
    TavroConnection *connection = connectionAt(0);
    const QVector<RecordedState> recorded = m_window->runRecorder()->machineRunStates(connection->serialNumber());
    QVERIFY(!recorded.isEmpty());
    QVERIFY2(recorded.first().runTime <= 2, qPrintable(QString::number(recorded.first().runTime)));
    // 30 + 20 + 10 seconds of machine time make about 60; the bound sits a little below that.
    QVERIFY2(recorded.last().runTime >= 58, qPrintable(QString::number(recorded.last().runTime)));
    for (int i = 1; i < recorded.size(); ++i)
        QVERIFY(recorded[i].runTime >= recorded[i - 1].runTime);
    RunDatabase database(m_window->runRecorder()->databasePath());
    QVERIFY(database.open(RunDatabase::Recovery::LeaveUnreadableAlone));
    // The states from both sides of the restart are in one run.
    QCOMPARE(database.newestRuns(10).size(), 1);

    // The page plots the whole run, and Save Data holds both parts.
    const RunEnvelope &plotted = m_window->pageOf(connection)->run()->envelope();
    QVERIFY(!plotted.isEmpty());
    // The plot starts near time 0, so it holds the part from before the restart too.
    QVERIFY2(plotted.point(0).x() <= 2, qPrintable(QString::number(plotted.point(0).x())));
    QVERIFY(plotted.point(plotted.size() - 1).x() >= 58);
    const QString dataFile = homeFile(QStringLiteral("run.csv"));
    QVERIFY(m_window->pageOf(connection)->run()->writeDataFile(dataFile));
    const QList<QByteArray> rows = readAll(dataFile).split('\n');
    QCOMPARE(rows.size() - 2, recorded.size()); // the header, and the empty piece after the last line end
    // The first data row's run time, the second field, is from the run's start.
    QVERIFY(rows.at(1).split(',').at(1).toDouble() <= 2);
}

void PCRGuiTest::twinsKeepTheirRunsAcrossRestartsAndPlugOrders_data()
{
    QTest::addColumn<QString>("serialNumber");
    QTest::addRow("same serial number") << QStringLiteral("SIM-SAME");
    QTest::addRow("no serial number") << QString();
}

void PCRGuiTest::twinsKeepTheirRunsAcrossRestartsAndPlugOrders()
{
    QFETCH(QString, serialNumber);
    m_bus.allowSharedSerialNumbers(true);
    // Kept, to unplug and plug this one machine later.
    SimulatedMachine *first = m_bus.addMachine(serialNumber, QStringLiteral("Bench A"));
    m_bus.addMachine(serialNumber, QStringLiteral("Bench B"));
    const auto runFor = [this](int seconds) {
        for (int second = 0; second < seconds; ++second) {
            m_bus.advance(1000);
            pollAll();
        }
    };
    newWindow();
    scan();
    pollAll();
    // Each machine gets its own protocol, so runs can be told apart by protocol name.
    m_answers->push(ModalAnswers::chooseMachine(0));
    m_window->uploadProgram(namedProgram("Run On A"));
    m_answers->push(ModalAnswers::chooseMachine(1));
    m_window->uploadProgram(namedProgram("Run On B"));
    runFor(10);
    const QString keyOfA = m_window->pageOf(connectionAt(0))->run()->machineKey();
    const QString keyOfB = m_window->pageOf(connectionAt(1))->run()->machineKey();
    // The two machines are given different keys though they share a serial number.
    QVERIFY(!keyOfA.isEmpty() && !keyOfB.isEmpty() && keyOfA != keyOfB);

    // The program ends while both run on. It starts again with only the second
    // machine plugged in; the first comes a little later.
    m_window.reset();
    m_bus.advance(5000);
    // The first machine is away at the next start and comes back three seconds later.
    m_bus.unplug(first);
    newWindow();
    scan();
    runFor(3);
    m_bus.plug(first);
    scan();
    runFor(3);

    QCOMPARE(m_window->connectionModel()->connectionCount(), 2);
    // The machine found first now has row 0, so the rows are swapped.
    TavroConnection *b = connectionAt(0);
    TavroConnection *a = connectionAt(1);
    QCOMPARE(b->machineName(), QStringLiteral("Bench B"));
    QCOMPARE(a->machineName(), QStringLiteral("Bench A"));
    // Each key follows its machine, not its row.
    QCOMPARE(m_window->pageOf(a)->run()->machineKey(), keyOfA);
    QCOMPARE(m_window->pageOf(b)->run()->machineKey(), keyOfB);

    // Each machine's run went on in its own record: two runs, none left behind.
    RunDatabase database(m_window->runRecorder()->databasePath());
    QVERIFY(database.open(RunDatabase::Recovery::LeaveUnreadableAlone));
    const QVector<RunSummary> runs = database.newestRuns(10);
    QCOMPARE(runs.size(), 2);
    for (const RunSummary &run : runs) {
        QCOMPARE(run.outcome, RunOutcome::Running);
        // 10 + 5 + 3 + 3 = 21 seconds of machine time; the bound sits a little below that.
        QVERIFY2(run.lastRunTime >= 17, qPrintable(QString::number(run.lastRunTime)));
        // A run's machine serial is the key of the machine the protocol went to.
        QCOMPARE(run.machineSerial, run.protocolName == QLatin1String("Run On A") ? keyOfA : keyOfB);
    }
    // B's states from before the restart, those it sent while its key waited
    // for its name, and those after, in one run.
    const QVector<RecordedState> recordedB = m_window->runRecorder()->machineRunStates(keyOfB);
    QVERIFY2(recordedB.size() >= 16, qPrintable(QString::number(recordedB.size())));
    for (int i = 1; i < recordedB.size(); ++i) {
        QVERIFY(recordedB[i].runTime >= recordedB[i - 1].runTime);
        QVERIFY(recordedB[i].clockTime >= recordedB[i - 1].clockTime);
    }
    QVERIFY(m_answers->alertTexts().isEmpty());
}

void PCRGuiTest::twinsOfOneNameAreAskedToBeNamedApart()
{
    m_bus.allowSharedSerialNumbers(true);
    m_bus.addMachine(QStringLiteral("SIM-SAME"), QStringLiteral("Bench"));
    m_bus.addMachine(QStringLiteral("SIM-SAME"), QStringLiteral("Bench"));
    // For the alert about two machines with one name.
    m_answers->push(ModalAnswers::confirm());
    newWindow();
    scan();
    pollAll();
    QTRY_COMPARE(m_answers->alertTexts().size(), 1);
    QVERIFY2(m_answers->alertTexts().first().contains(QStringLiteral("Give each a name of its own")),
             qPrintable(m_answers->alertTexts().first()));
    // The second machine's run carries the flag.
    MachineRun *run = m_window->pageOf(connectionAt(1))->run();
    QVERIFY(run->sharesNameWithTwin());
    auto *notice = m_window->pageOf(connectionAt(1))->findChild<QLabel *>(QStringLiteral("twinNameNotice"));
    QVERIFY(notice);
    QVERIFY(!notice->isHidden());

    // Renamed from its Settings page, the second machine is told apart, and the notice goes.
    connectionAt(1)->setMachineName(QStringLiteral("Bench 2"));
    pollAll();
    QVERIFY(!run->sharesNameWithTwin());
    QVERIFY(notice->isHidden());
    // No further alert after the rename.
    QCOMPARE(m_answers->alertTexts().size(), 1);
}

void PCRGuiTest::runHistoryOpensFromTheFileMenu()
{
    newWindow();
    // A run as a machine's run model records it.
    RunRecorder *recorder = m_window->runRecorder();
    recorder->programUploaded(QStringLiteral("SIM-A"), namedProgram("From A Run"));
    // runId above 0 shows the state was recorded into a run.
    QVERIFY(recorder->recordState(QStringLiteral("SIM-A"), stateOfRun(START_UP, 0)).runId > 0);

    m_window->findChild<QAction *>(QStringLiteral("actionRunHistory"))->trigger();
    RunHistoryWindow *history = m_window->runHistoryWindow();
    QVERIFY(history && history->isVisible());
    QCOMPARE(history->model()->rowCount(), 1);
    // Opened again, the same window comes to the front.
    m_window->findChild<QAction *>(QStringLiteral("actionRunHistory"))->trigger();
    QCOMPARE(m_window->findChildren<RunHistoryWindow *>().size(), 1);

    // The run's protocol is copied into the library.
    history->findChild<QPushButton *>(QStringLiteral("addToLibraryButton"))->click();
    QVERIFY(namesIn(*m_window->programModel()).contains(QStringLiteral("From A Run")));

    // The window follows the recording.
    recorder->recordState(QStringLiteral("SIM-A"), stateOfRun(FINISHED, 1));
    QCOMPARE(history->model()->runAt(0).outcome, RunOutcome::Complete);

    // Closing the main window closes the history window too.
    m_window->close();
    QVERIFY(!history->isVisible());
    QVERIFY(m_answers->alertTexts().isEmpty());
}

void PCRGuiTest::unrecordableHistoryIsToldOnce()
{
    // A folder where the history file would be: SQLite cannot open it.
    QVERIFY(QDir().mkpath(homeFile(QStringLiteral("Cyclora/Run History.sqlite"))));
    m_answers->push(ModalAnswers::confirm());
    newWindow();
    QTRY_COMPARE(m_answers->alertTexts().size(), 1);
    QVERIFY2(m_answers->alertTexts().first().contains(QStringLiteral("cannot be used at the moment")),
             qPrintable(m_answers->alertTexts().first()));

    // The next run tries again, fails again, and says nothing more.
    QVERIFY(m_window->runRecorder()->recordState(QStringLiteral("SIM-A"), stateOfRun(RUNNING, 0)).beganRun);
    // Gives a delayed alert time to show; none comes.
    QTest::qWait(50);
    QCOMPARE(m_answers->alertTexts().size(), 1);
}

void PCRGuiTest::closeDuringARunAsksOnce_data()
{
    QTest::addColumn<bool>("historyHeld");
    QTest::addRow("a run going on") << false;
    QTest::addRow("a run going on, its states waiting for the history") << true;
}

void PCRGuiTest::closeDuringARunAsksOnce()
{
    QFETCH(bool, historyHeld);
    startRun(5);
    std::unique_ptr<HistoryHeld> other;
    if (historyHeld) {
        // Another connection takes the lock after five seconds of run.
        other = std::make_unique<HistoryHeld>(m_window->runRecorder()->databasePath());
        QVERIFY(other->held);
    }
    runFor(5);
    // States wait in the recorder only while the history is locked.
    QCOMPARE(m_window->runRecorder()->hasWaiting(), historyHeld);
    // The user has been told that the history cannot be written.
    const int told = historyHeld ? 1 : 0;
    if (historyHeld) {
        // For the warning that the history cannot be written.
        m_answers->push(ModalAnswers::confirm());
        QTRY_COMPARE(m_answers->alertTexts().size(), told);
    }

    // One question says all, and the user stays.
    m_answers->push(ModalAnswers::cancel());
    QVERIFY(!m_window->close());
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_answers->alertTexts().size(), told + 1);
    const QString text = m_answers->alertTexts().last();
    QVERIFY2(text.contains(QStringLiteral("Running now: Bench A")) && text.contains(QStringLiteral("carry on")),
             qPrintable(text));
    QCOMPARE(text.contains(QStringLiteral("another program is using it")), historyHeld);
    QCOMPARE(text.contains(QStringLiteral("states wait")), historyHeld);
    // The library was written as it changed: nothing to say of it.
    QVERIFY2(!text.contains(QStringLiteral("library")), qPrintable(text));
    // Staying open sets nothing aside.
    QVERIFY(historySideFiles().isEmpty());

    // The machine finishes its run, the history is free again: the close asks nothing.
    other.reset();
    // The machine stops its run.
    m_bus.machine(QStringLiteral("SIM-A"))->command(STOPPED);
    // One second past the retry period, so the recorder tries again and writes what waited.
    runFor(RunRecorder::kRetrySeconds + 1);
    QVERIFY(m_window->close());
    // No run and nothing waiting: the close asks no question.
    QCOMPARE(m_answers->alertTexts().size(), told + 1);
    QVERIFY(!m_window->runRecorder()->hasWaiting());
}

void PCRGuiTest::unwrittenStatesGoAsideAtCloseAndComeBackAtTheNextStart()
{
    startRun(5);
    // The lock is taken after five seconds of run.
    auto other = std::make_unique<HistoryHeld>(m_window->runRecorder()->databasePath());
    runFor(10);
    m_answers->push(ModalAnswers::confirm());
    QTRY_COMPARE(m_answers->alertTexts().size(), 1);
    const int recorded = m_window->runRecorder()->machineRunStates(QStringLiteral("SIM-A")).size();
    // 5 seconds before the lock and 10 during it: at least 15 states.
    QVERIFY(recorded >= 15);
    // The recorder holds the run's states; the page keeps no copy that would grow with the run.
    QVERIFY(m_window->pageOf(connectionAt(0))->run()->series().isEmpty());

    // For the close warning that names the machine.
    m_answers->push(ModalAnswers::confirm());
    QVERIFY(m_window->close());
    QCOMPARE(m_answers->alertTexts().size(), 2);
    QVERIFY2(m_answers->alertTexts().last().contains(QStringLiteral("Bench A")),
             qPrintable(m_answers->alertTexts().last()));
    // The states that could not be written go into one side file.
    QCOMPARE(historySideFiles().size(), 1);
    m_window.reset();

    // The next start finds the history free, adds the states and says so.
    other.reset();
    // For the alert that the states were added back.
    m_answers->push(ModalAnswers::confirm());
    newWindow();
    QTRY_COMPARE(m_answers->alertTexts().size(), 3);
    QVERIFY2(m_answers->alertTexts().last().contains(QStringLiteral("were added to it from")) &&
                 m_answers->alertTexts().last().contains(QStringLiteral("Run History.sqlite.unsaved-")),
             qPrintable(m_answers->alertTexts().last()));
    QVERIFY(historySideFiles().isEmpty());
    RunDatabase database(m_window->runRecorder()->databasePath());
    QVERIFY(database.open(RunDatabase::Recovery::LeaveUnreadableAlone));
    const QVector<RunSummary> runs = database.newestRuns(10);
    QCOMPARE(runs.size(), 1);
    // Every state held at close is in the run.
    QCOMPARE(runs.first().stateCount, qint64(recorded));
}

void PCRGuiTest::sessionEndDuringARunAsksNothingAndKeepsTheStates()
{
    startRun(5);
    HistoryHeld other(m_window->runRecorder()->databasePath());
    runFor(5);
    QVERIFY(m_window->runRecorder()->hasWaiting());
    // The session ends with the warning that the history cannot be written still open.
    m_answers->push([this](QWidget *) { m_window->closeForSessionEnd(); });
    QTRY_COMPARE(m_answers->pending(), 0);
    QVERIFY(!m_window->isVisible());
    // The warning, and no question.
    QCOMPARE(m_answers->alertTexts().size(), 1);
    // The waiting states were set aside rather than lost.
    QCOMPARE(historySideFiles().size(), 1);
    QVERIFY(!m_window->runRecorder()->hasWaiting());
}

void PCRGuiTest::closeSpeaksOfTheLibraryOnlyWhenItHasChanges()
{
    QVERIFY(writeAll(PCRGui::workingLibraryPath(), kOneGoodProtocol));
    newWindow();
    QCOMPARE(namesIn(*m_window->programModel()), QStringList({QStringLiteral("Kept")}));
    // The library file could no longer be replaced; the library has not changed.
    QVERIFY(QFile::remove(PCRGui::workingLibraryPath()));
    QVERIFY(QDir().mkpath(PCRGui::workingLibraryPath()));
    QVERIFY(m_window->close());
    // The library did not change, so the close neither writes it nor says anything about it.
    QVERIFY(m_answers->alertTexts().isEmpty());
}

void PCRGuiTest::exampleFolder_data()
{
    QTest::addColumn<QString>("layout"); // which Example folder exists
    QTest::addRow("beside the program") << QStringLiteral("beside");
    QTest::addRow("installed under the prefix") << QStringLiteral("prefix");
    QTest::addRow("in the system's data folders") << QStringLiteral("data");
    QTest::addRow("nowhere") << QStringLiteral("none");
}

void PCRGuiTest::exampleFolder()
{
    QFETCH(QString, layout);
    QTemporaryDir root;
    // The program's folder, as an installed program under a prefix would have it.
    const QString program = root.path() + QStringLiteral("/prefix/bin");
    const QString dataDirectory = root.path() + QStringLiteral("/xdg");
    QVERIFY(QDir().mkpath(program));
    // The "none" row expects the program's own folder.
    QString expected = program;
    if (layout == QLatin1String("beside"))
        expected = program + QStringLiteral("/Example");
    else if (layout == QLatin1String("prefix"))
        expected = root.path() + QStringLiteral("/prefix/share/cyclora/Example");
    else if (layout == QLatin1String("data"))
        expected = dataDirectory + QStringLiteral("/cyclora/Example");
    // Made for the row's layout; for "none" it is the program's folder, which exists already.
    QVERIFY(QDir().mkpath(expected));
    const QByteArray savedDataDirectories = qgetenv("XDG_DATA_DIRS");
    // XDG_DATA_DIRS is set only while the window is built, then restored, so the window finds its
    // folder at construction.
    qputenv("XDG_DATA_DIRS", dataDirectory.toLocal8Bit());

    newWindow(program);
    qputenv("XDG_DATA_DIRS", savedDataDirectories);
    QCOMPARE(QDir::cleanPath(m_window->exampleFolder()), QDir::cleanPath(expected));
    // A cancelled import dialog, so only where it opened is looked at.
    FileChooser::setNextAnswer(QString());
    m_window->on_actionImport_triggered();
    QCOMPARE(QDir::cleanPath(FileChooser::lastRequest().startPath), QDir::cleanPath(expected));
}

void PCRGuiTest::namesShowAsTyped_data()
{
    // Names come from files and machines: whatever they hold is shown as typed.
    QTest::addColumn<QString>("name");
    QTest::addRow("bold markup") << "<b>Bench</b>";
    QTest::addRow("an image") << "<img src=x>";
    QTest::addRow("an ampersand") << "R&D Lab";
    QTest::addRow("entities") << "&lt;b&gt; & <i>";
}

void PCRGuiTest::namesShowAsTyped()
{
    QFETCH(QString, name);
    m_bus.addMachine(QStringLiteral("SIM-A"), name);
    newWindow();
    scan();
    pollAll();
    // A protocol of that name on the machine, which the library takes in too.
    TavroProgram program = TavroProgram::defaultProgram();
    program.setName(name);
    // The machine is sent a protocol carrying the name, and the library takes it in when the
    // machine reports it.
    connectionAt(0)->sendProgram(program);
    // Two simulated seconds for the machine to report the protocol.
    for (int second = 0; second < 2; ++second) {
        m_bus.advance(1000);
        pollAll();
    }

    PCRVisualizer *page = m_window->pageOf(connectionAt(0));
    QCOMPARE(shownText(page->findChild<QLabel *>(QStringLiteral("programName"))), QStringLiteral("Protocol: ") + name);
    QCOMPARE(shownTabText(tabs()->tabText(tabs()->indexOf(page))), name);
    QCOMPARE(page->windowTitle(), name);
    QCOMPARE(page->settingsWidget()->findChild<QLineEdit *>(QStringLiteral("machineName"))->text(), name);
    const auto *library = m_window->findChild<QAbstractItemView *>(QStringLiteral("programList"));
    QVERIFY(library);
    QStringList listed;
    for (int row = 0; row < library->model()->rowCount(); ++row)
        listed << shownCell(library, row, TavroProgramModel::NameColumn);
    QVERIFY2(listed.contains(name), qPrintable(listed.join(QStringLiteral(" | "))));

    // The machine choice lists it by name, and a failed data save names its file.
    m_answers->push([&](QWidget *choice) {
        const auto *machines = choice->findChild<QAbstractItemView *>(QStringLiteral("connectionsTable"));
        QVERIFY(machines);
        QCOMPARE(shownCell(machines, 0, 0), name);
        ModalAnswers::chooseMachine(0)(choice);
    });
    // For the box that reports the failed save.
    m_answers->push(ModalAnswers::confirm());
    // The proposed file name is the machine's name, which must not lead into folders.
    const QString proposal = QString(name).replace(QLatin1Char('/'), QLatin1Char('-')) + QStringLiteral("-data.csv");
    const QString unreachable = homeFile(QStringLiteral("no such folder/") + proposal);
    FileChooser::setNextAnswer(unreachable);
    m_window->on_actionSave_triggered();
    QCOMPARE(m_answers->pending(), 0);
    QCOMPARE(FileChooser::lastRequest().startPath, proposal);
    QCOMPARE(m_answers->alertTexts().size(), 1);
    QTextDocument alert;
    // The alert is rich text, so it is rendered before the path is looked for.
    alert.setHtml(m_answers->alertTexts().first());
    QVERIFY2(alert.toPlainText().contains(QDir::toNativeSeparators(unreachable)), qPrintable(alert.toPlainText()));
}

namespace {
QStringList g_unknownProperties;
QtMessageHandler g_previousHandler = nullptr;

// Only messages that start with "Unknown property" are kept; every other message goes on to the
// handler that was there before.
void collectUnknownProperties(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.startsWith(QLatin1String("Unknown property")))
        g_unknownProperties << text;
    else
        g_previousHandler(type, context, text);
}
} // namespace

void PCRGuiTest::styleSheetsUseOnlyKnownProperties()
{
    // Qt passes over a property it does not know with a warning in the terminal
    // each time the sheet is applied.
    g_unknownProperties.clear();
    // The handler installed before this one is kept, so other messages still reach it.
    g_previousHandler = qInstallMessageHandler(collectUnknownProperties);
    // Puts the previous handler back when the function ends, also when a QCOMPARE returns early.
    const auto restore = qScopeGuard([] { qInstallMessageHandler(g_previousHandler); });
    m_bus.addMachine(QStringLiteral("SIM-A"), QStringLiteral("Bench A"));
    newWindow();
    scan();
    QCOMPARE(tabs()->count(), 2);
    for (int tab = 0; tab < tabs()->count(); ++tab) {
        tabs()->setCurrentIndex(tab);
        // Rendering each tab applies the style sheets to its widgets, which is when the warning
        // would come.
        m_window->grab();
    }
    QCOMPARE(g_unknownProperties, QStringList());
}

void PCRGuiTest::runHistoryKeepsItsSizeAndColumnWidths()
{
    newWindow();
    m_window->on_actionRunHistory_triggered();
    RunHistoryWindow *history = m_window->runHistoryWindow();
    // Size and two column widths are changed, then the window is closed and the main window
    // destroyed.
    history->resize(720, 540);
    QHeaderView *header = history->runList()->header();
    header->resizeSection(RunHistoryModel::MachineColumn, 222);
    header->resizeSection(RunHistoryModel::OutcomeColumn, 133);
    history->close();
    m_window.reset();

    newWindow();
    m_window->on_actionRunHistory_triggered();
    history = m_window->runHistoryWindow();
    // A new main window's history window comes back at the same size and column widths.
    QCOMPARE(history->size(), QSize(720, 540));
    header = history->runList()->header();
    QCOMPARE(header->sectionSize(RunHistoryModel::MachineColumn), 222);
    QCOMPARE(header->sectionSize(RunHistoryModel::OutcomeColumn), 133);
}

void PCRGuiTest::userGuideIsFoundInstalledThenInTheSourceTree_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("inSource");
    QTest::addColumn<QString>("found");
    QTest::addRow("installed beside the program") << true << true << "prefix/share/doc/cyclora/user-guide.md";
    QTest::addRow("from the build folder") << false << true << "source/docs/user-guide.md";
    QTest::addRow("nowhere") << false << false << "";
}

void PCRGuiTest::userGuideIsFoundInstalledThenInTheSourceTree()
{
    QFETCH(bool, installed);
    QFETCH(bool, inSource);
    QFETCH(QString, found);
    const QString prefix = homeFile(QStringLiteral("prefix"));
    // Every folder is made in every row, so only where the file exists decides the outcome.
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("/bin")));
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("/share/doc/cyclora")));
    QVERIFY(QDir().mkpath(homeFile(QStringLiteral("source/docs"))));
    if (installed)
        QVERIFY(writeAll(prefix + QStringLiteral("/share/doc/cyclora/user-guide.md"), "# Guide\n"));
    if (inSource)
        QVERIFY(writeAll(homeFile(QStringLiteral("source/docs/user-guide.md")), "# Guide\n"));

    // Given the program's bin folder and the source docs folder; the copy under the prefix's
    // share/doc/cyclora wins over the one in the source tree, and an empty string means none was
    // found.
    const QString located = UserGuide::locate(prefix + QStringLiteral("/bin"), homeFile(QStringLiteral("source/docs")));
    QCOMPARE(located, found.isEmpty() ? QString() : homeFile(found));
}

void PCRGuiTest::aboutNamesVersionLicenceAndLibraries()
{
    newWindow();
    m_answers->push(ModalAnswers::confirm());
    m_window->findChild<QAction *>(QStringLiteral("actionAbout"))->trigger();
    QCOMPARE(m_answers->pending(), 0);
    QCOMPARE(m_answers->alertTexts().size(), 1);
    QTextDocument shown;
    shown.setHtml(m_answers->alertTexts().first());
    const QString text = shown.toPlainText();
    // The About box is rich text; its plain text holds the name and version.
    QVERIFY2(text.contains(QStringLiteral("Cyclora %1").arg(QLatin1String(Cyclora::kVersionText))), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("GPL-3.0-or-later")), qPrintable(text));
    const QStringList names = {QStringLiteral("Qt"),           QStringLiteral("Qwt"),
                               QStringLiteral("hidapi"),       QStringLiteral("Protocol Buffers"),
                               QStringLiteral("yaml-cpp"),     QStringLiteral("SQLite"),
                               QStringLiteral("libmosquitto"), QStringLiteral("Phonon")};
    QStringList listed;
    for (const AboutCyclora::Library &library : AboutCyclora::libraries()) {
        listed << library.name;
        // A library without a known version is shown by name alone.
        const QString line =
            library.version.isEmpty() ? library.name : library.name + QLatin1Char(' ') + library.version;
        QVERIFY2(text.contains(line), qPrintable(line));
    }
    // The libraries, exactly and in this order.
    QCOMPARE(listed, names);
    // The libraries this build was made with report their versions.
    QVERIFY2(text.contains(QStringLiteral("Qt ") + QLatin1String(QT_VERSION_STR)), qPrintable(text));
    // Index 2 is hidapi in the list above.
    QVERIFY2(!AboutCyclora::libraries().at(2).version.isEmpty(), "hidapi's version is known to the build");
}

void PCRGuiTest::windowComesBackWhereItWasClosed()
{
    // The first screen's available area.
    const QRect area = WindowPlacement::availableAreas().value(0);
    {
        // A window that fits the screen comes back exactly where it was.
        QWidget window;
        window.setGeometry(QRect(area.topLeft() + QPoint(100, 120), QSize(300, 200)));
        WindowPlacement::save(&window, QStringLiteral("someWindow"));
        QWidget again;
        QVERIFY(WindowPlacement::restore(&again, QStringLiteral("someWindow")));
        QCOMPARE(again.geometry(), window.geometry());
        // A name that was never saved restores nothing and says so.
        QVERIFY(!WindowPlacement::restore(&again, QStringLiteral("neverSaved")));
    }

    newWindow();
    // The first window has no saved place.
    QVERIFY(!m_window->restoredPlacement());
    m_window->setGeometry(QRect(area.topLeft() + QPoint(40, 60), m_window->size()));
    const QRect closedAt = m_window->geometry();
    QVERIFY(m_window->close());
    m_window.reset();
    // Closing saves the place under "mainWindow/geometry".
    QCOMPARE(QSettings().value(QStringLiteral("mainWindow/geometry")).toRect(), closedAt);

    newWindow();
    QVERIFY(m_window->restoredPlacement());
    // The test screen may be smaller than the window can be: its smallest size wins over the fit.
    const QRect expected = WindowPlacement::fitted(closedAt, WindowPlacement::kFrameAllowance, {area});
    QCOMPARE(m_window->geometry().topLeft(), expected.topLeft());
    QCOMPARE(m_window->size(), expected.size().expandedTo(m_window->minimumSize()));
}

void PCRGuiTest::savedPlaceIsFittedToTheScreens_data()
{
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QRect>("fitted");
    // Two monitors side by side, the primary on the left; the frame takes 4 px
    // on each side and 32 px above.
    QTest::addRow("inside the primary screen") << QRect(100, 100, 800, 600) << QRect(100, 100, 800, 600);
    QTest::addRow("on the second monitor") << QRect(2100, 200, 800, 600) << QRect(2100, 200, 800, 600);
    // Nowhere on a screen: centred in the primary's room, 1912 by 1044 at (4, 32). (1912 - 800) /
    // 2 + 4 = 560 and (1044 - 600) / 2 + 32 = 254.
    QTest::addRow("on a monitor that is gone") << QRect(5000, 3000, 800, 600) << QRect(560, 254, 800, 600);
    // The title bar needs the 32 px above, so y moves from 0 to 32.
    QTest::addRow("title bar above the top") << QRect(300, 0, 800, 600) << QRect(300, 32, 800, 600);
    // Mostly on the second monitor, it is moved fully onto it: x becomes 1920 + 4 = 1924.
    QTest::addRow("mostly on the second, across the edge") << QRect(1800, 100, 800, 600) << QRect(1924, 100, 800, 600);
    // Cut to the primary's room, 1912 by 1044 at (4, 32).
    QTest::addRow("larger than its screen") << QRect(0, 0, 2500, 1500) << QRect(4, 32, 1912, 1044);
    // Pushed back inside: x = 1920 - 4 - 800 = 1116 and y = 1080 - 4 - 600 = 476.
    QTest::addRow("hanging off the bottom right") << QRect(1500, 900, 800, 600) << QRect(1116, 476, 800, 600);
}

void PCRGuiTest::savedPlaceIsFittedToTheScreens()
{
    QFETCH(QRect, saved);
    QFETCH(QRect, fitted);
    const QVector<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)};
    QCOMPARE(WindowPlacement::fitted(saved, WindowPlacement::kFrameAllowance, screens), fitted);

    // A window kept where a monitor has gone comes back on a screen of today.
    QSettings().setValue(QStringLiteral("mainWindow/geometry"), saved);
    newWindow();
    // Its title bar is within reach, whatever the window's smallest size.
    const QRect room = WindowPlacement::availableAreas().value(0).marginsRemoved(WindowPlacement::kFrameAllowance);
    QVERIFY2(room.contains(m_window->geometry().topLeft()), qPrintable(QVariant(m_window->geometry()).toString()));
}

void PCRGuiTest::fileDialogsOpenInTheLastFolderOfTheirKind()
{
    m_bus.addMachine(QStringLiteral("SIM-A"), QStringLiteral("Bench A"));
    newWindow();
    scan();
    pollAll();
    const QString dataFolder = homeFile(QStringLiteral("runs"));
    QVERIFY(QDir().mkpath(dataFolder));

    m_answers->push(ModalAnswers::chooseMachine(0));
    FileChooser::setNextAnswer(dataFolder + QStringLiteral("/first.csv"));
    m_window->on_actionSave_triggered();
    // Nothing remembered yet: the proposal is the name alone.
    QCOMPARE(FileChooser::lastRequest().startPath, QStringLiteral("Bench A-data.csv"));

    // After a restart, Save Data opens where the last data went, with the machine's name proposed.
    m_window.reset();
    newWindow();
    scan();
    pollAll();
    m_answers->push(ModalAnswers::chooseMachine(0));
    FileChooser::setNextAnswer(QString());
    m_window->on_actionSave_triggered();
    // After a restart, the folder the last data went to is remembered and the machine's name is
    // put in it.
    QCOMPARE(FileChooser::lastRequest().startPath, dataFolder + QStringLiteral("/Bench A-data.csv"));

    // A library file is another kind: its dialog still opens in the example folder.
    FileChooser::setNextAnswer(QString());
    m_window->on_actionImport_triggered();
    QCOMPARE(FileChooser::lastRequest().startPath, m_window->exampleFolder());

    // A remembered folder that has gone is not offered.
    QVERIFY(QDir(dataFolder).removeRecursively());
    m_answers->push(ModalAnswers::chooseMachine(0));
    FileChooser::setNextAnswer(QString());
    m_window->on_actionSave_triggered();
    // The remembered folder is gone, so the bare name is proposed again.
    QCOMPARE(FileChooser::lastRequest().startPath, QStringLiteral("Bench A-data.csv"));
}

QTEST_MAIN(PCRGuiTest)
#include "PCRGuiTest.moc"
