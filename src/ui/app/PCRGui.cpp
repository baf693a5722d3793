// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/PCRGui.h"

#include "device/HidapiTransport.h"
#include "device/TavroConnection.h"
#include "device/TavroConnectionModel.h"
#include "lab/LabLinkSettings.h"
#include "library/LibraryLoader.h"
#include "library/ProgramExporter.h"
#include "library/TavroProgramModel.h"
#include "library/WorkingLibrary.h"
#include "record/RunRecorder.h"
#include "record/RunRules.h"
#include "run/MachineRun.h"
#include "ui/app/AboutCyclora.h"
#include "ui/app/AppLogging.h"
#include "ui/app/DesktopNotifier.h"
#include "ui/app/KeychainSecretStore.h"
#include "ui/app/LabLinkBridge.h"
#include "ui/app/LabLinkController.h"
#include "ui/app/LabLinkIndicator.h"
#include "ui/app/UserGuide.h"
#include "ui/common/AlertMessageBox.h"
#include "ui/common/Constants.h"
#include "ui/common/FileChooser.h"
#include "ui/common/TabArrows.h"
#include "ui/common/WindowPlacement.h"
#include "ui/device/SelectConnectionDialog.h"
#include "ui/history/RunHistoryWindow.h"
#include "ui/library/ProgramLibrary.h"
#include "ui/monitor/PCRVisualizer.h"

#include "ui_PCRGui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QTimerEvent>
#include <QUrl>

namespace {

// This is the period of the timer started in the constructor. On each tick timerEvent calls
// findNewPCR, so a machine plugged in gets its page at the next scan.
constexpr int kScanIntervalMs = 2000;
// Nested modal dialogs a session end may have to cancel: the machine choice or
// a file dialog, with a warning or the name dialog on top.
constexpr int kMaxModalDepth = 8;
// The gap between the version and the save notice beside it, in pixels.
constexpr int kSaveNoticeIndent = 24;
// This is the edge in pixels of the window icon shown in the About box.
constexpr int kAboutIconSize = 64;
// The settings group that keeps where the window was at its last close.
const char kPlacementName[] = "mainWindow";

// This is the first place findExampleFolder tries: a folder of this name directly in the
// application directory.
const char kExampleFolderName[] = "Example";
// Installed layout: <prefix>/bin/cyclora beside <prefix>/share/cyclora/Example.
const char kInstalledExampleFolder[] = "/../share/cyclora/Example";
// This is looked up under the generic data locations; it is the third and last candidate.
const char kDataExampleFolder[] = "cyclora/Example";
const char kLibrarySuffix[] = "plf";
const char kDataSuffix[] = "csv";
// dataFileProposal appends this to the cleaned machine name, so a machine named "Bench/2" is
// offered "Bench-2-data.csv".
const char kDataFileEnding[] = "-data.csv";

// This is rich text: the label shows the resource picture instead of words.
const char kLogo[] = "<img src=':/Resources/logo1.png' />";
const char kVersionStyle[] = "QLabel { color: #00adee; font-size: 12px; }";
const char kUploadButtonStyle[] =
    "QPushButton:pressed {background-image: url(:/Resources/upload-down.png); border-style: none;} "
    "QPushButton{background-image: url(:/Resources/upload-up.png); border-style: none;}";
const char kSeparatorStyle[] =
    "QLabel{background-image: url(:/Resources/separator-down.png);background-repeat:repeat-x;}";
// This is the number of spaces placed between the rules when tabWidgetStyle joins them into one
// style sheet.
constexpr int kTabStyleGap = 43;

QString tabWidgetStyle()
{
    // There are three rules: the unselected tab, the selected tab, and the background of the
    // widget named "tab".
    const QStringList rules = {
        QStringLiteral("QTabBar::tab {width: 130px ; height: 35px; margin-left: -5; margin-right: 1px;"
                       "border-image: url(:/Resources/main-tab-unactive.png); "
                       "font-family:'Arial'; color:white; font-size:12px; font-weight:bold;}"),
        QStringLiteral("QTabBar::tab:selected {width: 130px ; height: 35px; margin-left: -5; margin-right: 1px; "
                       "border-image: url(:/Resources/main-tab-active.png); "
                       "font-family:'Arial'; color: #04a1df; font-size:12px; font-weight:bold;}"),
        QStringLiteral("QWidget#tab{border-image: url(:/Resources/tab-bg.png); border-width:4px;}"),
    };
    return rules.join(QString(kTabStyleGap, QLatin1Char(' ')));
}

QString findExampleFolder(const QString &applicationDirectory)
{
    // The candidates are tried in order: the folder beside the program, the installed share
    // folder, then the data locations. An empty locate result is skipped, and when none is a
    // directory the file dialogs start in the application directory.
    const QStringList candidates = {
        applicationDirectory + QLatin1Char('/') + QLatin1String(kExampleFolderName),
        QDir::cleanPath(applicationDirectory + QLatin1String(kInstalledExampleFolder)),
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QLatin1String(kDataExampleFolder),
                               QStandardPaths::LocateDirectory),
    };
    for (const QString &candidate : candidates) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir()) {
            qCDebug(lcApp) << " Example folder exists ";
            return candidate;
        }
    }
    qCDebug(lcApp) << " Example folder not exist ";
    return applicationDirectory;
}

// A machine chooses its own name; it must not turn the proposed data file name
// into a path elsewhere.
QString dataFileProposal(const QString &machineName)
{
    // Slashes and backslashes become dashes, so the proposal stays a single file name in whatever
    // folder the dialog opens.
    QString name = machineName;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char('\\'), QLatin1Char('-'));
    return name + QLatin1String(kDataFileEnding);
}

// Every alert body goes through this, so each box has the same two breaks above the text and one
// below, like replugText and unsupportedFirmwareText.
QString alertText(const QString &body)
{
    return QStringLiteral("<br><br>") + body + QStringLiteral("<br>");
}

} // namespace

// The order of steps matters. The models are built before the library loads into them, the
// recorder comes after the library, and the library panel gets its model last.
PCRGui::PCRGui(QWidget *parent, Qt::WindowFlags flags, const QString &applicationDirectory, HidTransport *transport)
    : QMainWindow(parent, flags), m_ui(new Ui::PCRGuiUI)
{
    m_ui->setupUi(this);
    m_saveNotice = new QLabel(this);
    m_saveNotice->setObjectName(QStringLiteral("saveNotice"));
    m_saveNotice->setTextFormat(Qt::PlainText);
    m_saveNotice->setIndent(kSaveNoticeIndent);
    // A long path must not widen the window: the notice takes the room the bar
    // has, and its tooltip holds the whole text.
    m_saveNotice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The notice sits right after the version label with stretch 1. ensureLabLink later inserts
    // its indicator at the same index, so the indicator ends up between the two.
    m_ui->horizontalLayout->insertWidget(m_ui->horizontalLayout->indexOf(m_ui->version_label) + 1, m_saveNotice, 1);

    m_applicationDirectory = applicationDirectory;
    m_exampleFolder = findExampleFolder(applicationDirectory);

    // With no transport passed, the window makes and owns a HID transport in m_ownTransport. A
    // transport that is passed in stays the caller's, and the connection model takes it by
    // reference.
    if (!transport) {
        m_ownTransport = std::make_unique<HidapiTransport>();
        transport = m_ownTransport.get();
    }
    m_connectionModel = new TavroConnectionModel(*transport, this);
    m_programModel = new TavroProgramModel(this);
    m_workingLibrary = new WorkingLibrary(*m_programModel, libraryFolderPath(), this);
    connect(m_workingLibrary, &WorkingLibrary::saveFailed, this, &PCRGui::reportSaveFailure);

    // The upload gets the application's name and version and this window itself; chooseMachine and
    // tell below both give up once m_closing is set.
    m_upload = new ProtocolUpload(
        {QLatin1String(Cyclora::kApplicationName), Cyclora::kSoftwareMajorVersion, Cyclora::kSoftwareMinorVersion},
        *this, this);

    // The id is kept because timerEvent compares against it, so it only reacts to this timer.
    m_scanTimerId = startTimer(kScanIntervalMs);

    connect(m_ui->programLibrary, qOverload<TavroProgram>(&ProgramLibrary::uploadProgram), this,
            &PCRGui::uploadProgram);
    connect(m_ui->uploadProgram, &QPushButton::released, m_ui->programLibrary,
            qOverload<>(&ProgramLibrary::uploadProgram));
    connect(m_ui->programLibraryViewer, &QTabWidget::currentChanged, this, &PCRGui::slotCurrentChanged);
    connect(m_ui->actionQuit, &QAction::triggered, this, &QWidget::close);

    // The library load starts before the recorder and the lab link exist, so its reports can be
    // queued first.
    loadWorkingLibrary();
    m_recorder = new RunRecorder(RunDatabase::defaultPath(), RunRecorder::Clock(), this);
    // Told once the window is up, and never from inside the handling of a state.
    for (const QString &told : m_recorder->notices() + m_recorder->problems())
        QTimer::singleShot(0, this, [this, told] { showAlert(alertText(told.toHtmlEscaped())); });
    // The connections are queued, so the alert box and its event loop never run inside the
    // recorder's own emit.
    const auto tell = [this](const QString &text) { showAlert(alertText(text.toHtmlEscaped())); };
    connect(m_recorder, &RunRecorder::problem, this, tell, Qt::QueuedConnection);
    connect(m_recorder, &RunRecorder::notice, this, tell, Qt::QueuedConnection);
    // The controller gets a function. Given true, it creates the bridge through ensureLabLink;
    // given false, it returns the current bridge, which is null while the link was never started.
    // So merely asking never adds the indicator.
    m_labLinkController = new LabLinkController(
        this, [this](bool create) { return create ? ensureLabLink() : m_labLink; },
        std::make_unique<KeychainSecretStore>(QLatin1String(LabLinkSettings::kSecretService)));
    // Only now, so that the panel starts on the loaded library.
    m_ui->programLibrary->setModel(m_programModel);

    applyLooks();
    // m_restoredPlacement records whether a saved placement was found for the settings group.
    m_restoredPlacement = WindowPlacement::restore(this, QLatin1String(kPlacementName));
}

// The pages are deleted before the connection model, because each page watches its machine's
// connection. Both models are then deleted by hand before Qt's child cleanup, so this order holds.
PCRGui::~PCRGui()
{
    // A record that was waiting for a name while the window closed (the session
    // ended with the name dialog up) has reached the library since the close's
    // write.
    m_workingLibrary->flush();
    // A page watches its machine's connection; it goes before the connections.
    for (PCRVisualizer *page : qAsConst(m_pages))
        delete page;
    // The hash is emptied so that no deleted page stays reachable through m_pages during the rest
    // of the teardown.
    m_pages.clear();
    delete m_connectionModel;
    delete m_programModel;
}

// This sets the window's fixed looks. The version and title come from versionText and
// windowTitleText, so they match what the upload is given.
void PCRGui::applyLooks()
{
    m_ui->label->setText(QLatin1String(kLogo));
    m_ui->version_label->setText(versionText());
    m_ui->version_label->setStyleSheet(QLatin1String(kVersionStyle));
    setWindowTitle(windowTitleText());
    m_ui->uploadProgram->setStyleSheet(QLatin1String(kUploadButtonStyle));
    m_ui->programLibraryViewer->setDocumentMode(true);
    m_ui->programLibraryViewer->setStyleSheet(tabWidgetStyle());
    TabArrows::describe(m_ui->programLibraryViewer);
    m_ui->label_2->setStyleSheet(QLatin1String(kSeparatorStyle));
}

RunHistoryWindow *PCRGui::runHistoryWindow() const
{
    return m_historyWindow.data();
}

QTabWidget *PCRGui::tabWidget() const
{
    return m_ui->programLibraryViewer;
}

// This builds major.minor from the two constants; for example 3 and 1 give "3.1".
QString PCRGui::versionText()
{
    return QStringLiteral("%1.%2").arg(Cyclora::kSoftwareMajorVersion).arg(Cyclora::kSoftwareMinorVersion);
}

QString PCRGui::windowTitleText()
{
    return QLatin1String(Cyclora::kApplicationName) + QLatin1Char(' ') + versionText();
}

QString PCRGui::libraryFolderPath()
{
    return WorkingLibrary::defaultFolderPath();
}

// This is the working file inside libraryFolderPath, under WorkingLibrary's own file name.
QString PCRGui::workingLibraryPath()
{
    return libraryFolderPath() + QLatin1Char('/') + QLatin1String(WorkingLibrary::kFileName);
}

QString PCRGui::replugText()
{
    return tr("<br><br>Device disconnected, please replug USB<br>");
}

// %1 gets the web address with a scheme in front and %2 the bare address. Likewise %3 gets mailto:
// plus the address and %4 the bare address, so the text shows plain addresses while the links
// open.
QString PCRGui::unsupportedFirmwareText()
{
    // The links carry a scheme so that a click opens the browser or the mail
    // program; without one the desktop has nothing to open.
    const QString web = QLatin1String(Cyclora::kMakerWebAddress);
    const QString mail = QLatin1String(Cyclora::kSupportEmailAddress);
    return tr("<style>a:link {color: #069ed7}</style><body><br><br>Your Cyclora device is not supported by this "
              "software version. Please download an updated software version from <a href=\"%1\">%2</a> or "
              "contact <a href=\"%3\">%4</a>.<br></body>")
        .arg(QStringLiteral("https://") + web, web, QStringLiteral("mailto:") + mail, mail);
}

// The reason is escaped because the alert is rich text; a reason holding "<" would otherwise be
// read as markup.
QString PCRGui::uploadFailedText(const QString &reason)
{
    return alertText(tr("The upload did not take.") + QStringLiteral("<br>") + reason.toHtmlEscaped());
}

// The connection is made before startLoad, because a small library reports from inside startLoad.
// Saving on change is switched on only after the load has started.
void PCRGui::loadWorkingLibrary()
{
    // A large library comes into the list after the window is up; a small one
    // is reported before this returns.
    connect(m_workingLibrary, &WorkingLibrary::loadFinished, this, &PCRGui::reportLoad);
    m_workingLibrary->startLoad();
    m_workingLibrary->setSavingOnChange(true);
}

// Each problem becomes its own text, and each text is shown later in its own alert box. The texts
// cover an unreadable file, renamed duplicates, and files left aside at the last session's end.
void PCRGui::reportLoad(const WorkingLibrary::LoadReport &report)
{
    QStringList texts;
    if (!report.readable) {
        QString text = tr("The working library could not be read:") + QStringLiteral("<br>") +
                       report.readerError.toHtmlEscaped() + QStringLiteral("<br><br>");
        // The count is only said when the parse failed after reading something. A parse failure
        // with nothing read says so instead. A file that was unreadable for another reason adds no
        // sentence about protocols.
        if (report.parseFailed && report.protocolsRead > 0)
            text += tr("The protocols read before the error (%1) are in the library.").arg(report.protocolsRead) +
                    QStringLiteral(" ");
        else if (report.parseFailed)
            text += tr("No protocol could be read before the error.") + QStringLiteral(" ");
        // There are three cases. The file was copied aside to keptPath; or a parse failure could
        // not be copied aside; or the file could not be read at all and is left untouched. In the
        // last two the library is saved to savePath.
        if (!report.keptPath.isEmpty()) {
            text += tr("The unreadable file was kept as") + QStringLiteral("<br>") +
                    QDir::toNativeSeparators(report.keptPath).toHtmlEscaped();
        } else if (report.parseFailed) {
            text += tr("The unreadable file could not be copied aside, so it is left as it is; the library will be "
                       "saved as") +
                    QStringLiteral("<br>") + QDir::toNativeSeparators(m_workingLibrary->savePath()).toHtmlEscaped();
        } else {
            text += tr("The file is left as it is and nothing is written over it; the library will be saved as") +
                    QStringLiteral("<br>") + QDir::toNativeSeparators(m_workingLibrary->savePath()).toHtmlEscaped();
        }
        texts << text;
    }
    // For example, two later protocols both named "Mix" give a count of 2.
    if (report.protocolsRenamed > 0) {
        texts << tr("Protocols of the working library whose name an earlier protocol already had: %1. Each was given "
                    "a number after its name, as in \"Mix (2)\", so that every name in the library is its own.")
                     .arg(report.protocolsRenamed);
    }
    // Each aside file from the last session gets its own paragraph and its own alert.
    for (const QString &unsaved : report.unsavedFiles) {
        texts << tr("When the last session ended, the library could not be saved to the working file. It was "
                    "written to") +
                     QStringLiteral("<br>") + QDir::toNativeSeparators(unsaved).toHtmlEscaped() +
                     QStringLiteral("<br><br>") + tr("Import it from the File menu to get those protocols back.");
    }
    // Told once the window is up, not in the middle of building it.
    for (const QString &text : qAsConst(texts))
        QTimer::singleShot(0, this, [this, text] { showAlert(alertText(text)); });
}

// The path and the error are escaped for the rich-text box. The message tells the user that the
// next change retries the save, which depends on saving on change being on.
void PCRGui::reportSaveFailure(const QString &path, const QString &error)
{
    const QString text = tr("The library could not be saved to") + QStringLiteral("<br>") +
                         QDir::toNativeSeparators(path).toHtmlEscaped() + QStringLiteral("<br>") +
                         error.toHtmlEscaped() + QStringLiteral("<br>") +
                         tr("The file there was left as it was. Cyclora tries again at the next change.");
    // Not from inside the write: the box runs an event loop of its own.
    QTimer::singleShot(0, this, [this, text] { showAlert(alertText(text)); });
}

// This is a modal box shown with exec, so it blocks until it is dismissed. During a session end
// there is nobody to dismiss it, and the text goes to the log instead.
void PCRGui::showAlert(const QString &text)
{
    if (m_endingSession) {
        // Nobody is there to read it when the session ends.
        qCWarning(lcApp).noquote() << text;
        return;
    }
    AlertMessageBox box;
    box.setText(text);
    box.exec();
}

void PCRGui::timerEvent(QTimerEvent *event)
{
    // Only the scan timer is handled; other timer ids are passed over.
    if (event->timerId() == m_scanTimerId)
        findNewPCR();
}

void PCRGui::findNewPCR()
{
    // update returns only the connections new since the last scan, so each machine gets exactly
    // one page here.
    const QList<TavroConnection *> added = m_connectionModel->update();
    for (TavroConnection *connection : added) {
        auto *page = new PCRVisualizer(connection, this);
        // The run is recorded under the machine's serial number and the attachment the model
        // reports for it.
        page->run()->setRecorder(m_recorder, connection->serialNumber(), m_connectionModel->attachment(connection));
        // Only a change to true asks anything; a change back to false is ignored.
        connect(page->run(), &MachineRun::sharesNameWithTwinChanged, this, [this, connection](bool shared) {
            if (shared)
                askToNameTwinsApart(connection);
        });
        // When the link exists it watches the new run now. When it does not exist yet,
        // ensureLabLink watches every page in m_pages once it is created.
        if (m_labLink)
            m_labLink->watch(connection, page->run());
        // Arrives from inside the USB poll: no dialog may open here, so a name
        // the library cannot take is made from the machine's name instead.
        connect(connection, &TavroConnection::programRecieved, this, [this, connection](const TavroProgram &program) {
            qCDebug(lcApp).noquote() << "PCRGui::programUpdated" << program.name();
            m_programModel->appendUnaskedProgram(program, connection->machineName());
        });
        // This placeholder text stays until the run's first machineNameChanged.
        m_ui->programLibraryViewer->addTab(page, tr("Loading Cyclora"));
        page->setObjectName(QStringLiteral("tab1"));
        // The page gets its index at the moment it was added.
        page->setTabIndex(m_ui->programLibraryViewer->indexOf(page));
        // The page's tab carries the machine's name, as typed: a tab would take an
        // ampersand for a shortcut mark. The page comes to the front when its run
        // asks for it (a reset, a new protocol, the end of the run).
        connect(page->run(), &MachineRun::machineNameChanged, page, [this, page](QString name) {
            // For example, "A&B" becomes "A&&B", and the tab shows "A&B".
            name.replace(QLatin1Char('&'), QLatin1String("&&"));
            // The index is looked up again at each rename, because tabs can move after the page
            // was added.
            m_ui->programLibraryViewer->setTabText(m_ui->programLibraryViewer->indexOf(page), name);
        });
        // The page is the context object, so these connections end when the page is deleted.
        connect(page->run(), &MachineRun::frontRequested, page, [this, page] { bringPageForward(page); });
        connect(page->run(), &MachineRun::faultChanged, page, [this, page](Error fault) { showFault(page, fault); });
        // The time the machine was off and whether the run resumed go into the detail of a notice.
        // tellMachine decides whether it is actually shown.
        connect(page->run(), &MachineRun::powerRestored, this, [this, connection](quint64 offSeconds, bool resumed) {
            tellMachine(connection, RunEvents::powerBackTitle(), RunEvents::powerBackDetail(offSeconds, resumed));
        });
        if (page->layout())
            page->layout()->setContentsMargins(0, 0, 0, 0);
        // The page is in m_pages before watchRunEvents, so any event it reports can already find
        // its page.
        m_pages.insert(connection, page);
        watchRunEvents(connection);
        // Not shown by hand: the tab widget shows a page when its tab is chosen,
        // and a page shown behind the current one would be drawn over it.
    }
}

void PCRGui::askToNameTwinsApart(TavroConnection *connection)
{
    // Once for the pair: both machines find out at the same moment.
    const QString pair = connection->serialNumber() + QLatin1Char('\n') + connection->machineName();
    // The key is the serial and the name separated by a newline. Both machines of a pair give the
    // same key, so the second one to report returns here. Nothing here removes a key.
    if (m_toldTwinNames.contains(pair))
        return;
    m_toldTwinNames.insert(pair);
    const QString name = connection->machineName().toHtmlEscaped();
    // A missing serial number gets its own wording, since "the serial number" would be empty.
    QString text = connection->serialNumber().isEmpty()
                       ? tr("Two machines without a serial number are both named \"%1\".").arg(name)
                       : tr("Two machines with the serial number %1 are both named \"%2\".")
                             .arg(connection->serialNumber().toHtmlEscaped(), name);
    text += QStringLiteral("<br>") +
            tr("Cyclora cannot tell their runs apart from one session to the next. Give each a name of its own on "
               "its Settings page.");
    // The alert is deferred, because the signal can arrive while a state is being handled.
    QTimer::singleShot(0, this, [this, text] { showAlert(alertText(text)); });
}

// The state is not used here.
void PCRGui::pcrDataRecieved(const PCRState &state)
{
    Q_UNUSED(state)
}

void PCRGui::programUpdated(const TavroProgram &program, bool skipDuplicate)
{
    qCDebug(lcApp).noquote() << "PCRGui::programUpdated" << program.name();
    // skipDuplicate is passed through unchanged; the model decides what counts as a duplicate.
    m_programModel->appendProgram(program, skipDuplicate);
}

void PCRGui::programUpdated(const TavroProgram &program)
{
    // This one-argument form is what the run history's addProgramToLibrary connects to, and it
    // never skips duplicates.
    programUpdated(program, false);
}

void PCRGui::uploadProgram(const TavroProgram &program)
{
    // Once the window is closing, uploads are dropped without a word.
    if (!m_closing)
        m_upload->upload(program);
}

// m_closing is checked before and after, because the dialog runs its own event loop. A close can
// happen inside it, and closeForSessionEnd rejects it, so a machine chosen meanwhile is not
// returned.
TavroConnection *PCRGui::chooseMachine()
{
    if (m_closing)
        return nullptr;
    TavroConnection *connection = SelectConnectionDialog::getConnection(m_connectionModel, this, tr("Select Machine"));
    if (!connection)
        qCDebug(lcApp) << "No connection selected" << m_connectionModel->connectionCount();
    return m_closing ? nullptr : connection;
}

void PCRGui::tell(ProtocolUpload::Problem problem, const QString &reason)
{
    if (m_closing)
        return;
    // Each problem has its own text; only NotTaken carries the given reason.
    switch (problem) {
    case ProtocolUpload::Problem::Unplugged:
        showAlert(replugText());
        return;
    case ProtocolUpload::Problem::UnsupportedFirmware:
        showAlert(unsupportedFirmwareText());
        return;
    case ProtocolUpload::Problem::NotTaken:
        showAlert(uploadFailedText(reason));
        return;
    }
}

// With no machine connected this does nothing at all, not even asking.
void PCRGui::on_actionSave_triggered()
{
    if (m_connectionModel->connectionCount() == 0)
        return;
    // Asked on a machine's page, the question is about that machine's data.
    TavroConnection *shown = m_pages.key(qobject_cast<PCRVisualizer *>(m_ui->programLibraryViewer->currentWidget()));
    TavroConnection *connection =
        SelectConnectionDialog::getConnection(m_connectionModel, this, tr("Select Machine"), shown);
    if (!connection) {
        qCDebug(lcApp) << "No connection selected" << m_connectionModel->connectionCount();
        return;
    }
    // This is checked after the machine dialog and again after the file dialog, because either may
    // be dismissed by a close.
    if (m_closing)
        return;
    const QString fileName = FileChooser::saveFileName(
        FileChooser::Kind::Data, this, tr("Save data"), dataFileProposal(connection->machineName()),
        tr("Comma separated values (*.csv)"), QLatin1String(kDataSuffix));
    if (fileName.isEmpty() || m_closing)
        return;
    // The page is looked up again after the dialogs. Without a page, nothing is written.
    PCRVisualizer *page = m_pages.value(connection);
    if (!page)
        return;
    if (!page->writeDataFile(fileName)) {
        showAlert(alertText(tr("The data could not be saved to") + QStringLiteral("<br>") +
                            QDir::toNativeSeparators(fileName).toHtmlEscaped()));
        return;
    }
    // The notice is plain text, so the path needs no escaping. The tooltip keeps the whole text
    // that the label may cut.
    const QString saved = tr("The data was saved to %1.").arg(QDir::toNativeSeparators(fileName));
    m_saveNotice->setText(saved);
    m_saveNotice->setToolTip(saved);
}

void PCRGui::on_actionExportFile_triggered()
{
    qCDebug(lcApp) << "PCRGui::on_actionExportFile_triggered";
    // The dialog starts in the example folder found at construction.
    const QString fileName =
        FileChooser::saveFileName(FileChooser::Kind::Library, this, tr("Save File"), m_exampleFolder,
                                  tr("Protocol libraries (*.plf)"), QLatin1String(kLibrarySuffix));
    if (fileName.isEmpty() || m_closing)
        return;
    QString error;
    // On failure the exporter fills error, which is escaped into the alert.
    if (!ProgramExporter::exportProgramLibraryToFile(fileName, *m_programModel, &error))
        showAlert(alertText(tr("The library could not be exported to") + QStringLiteral("<br>") +
                            QDir::toNativeSeparators(fileName).toHtmlEscaped() + QStringLiteral("<br>") +
                            error.toHtmlEscaped()));
}

void PCRGui::on_actionImport_triggered()
{
    qCDebug(lcApp) << "PCRGui::on_actionImport_triggered";
    const QString fileName = FileChooser::openFileName(FileChooser::Kind::Library, this, tr("Open File"),
                                                       m_exampleFolder, tr("Protocol libraries (*.plf)"));
    // A file chosen while another import runs is dropped, not queued; importLibraryFiles queues
    // instead.
    if (fileName.isEmpty() || m_closing || m_importLoader)
        return;
    importLibraryFile(fileName);
}

void PCRGui::importLibraryFiles(const QStringList &fileNames)
{
    m_waitingImports += fileNames;
    // Files are taken one at a time, and endImport takes the next one when an import ends.
    importWaitingFiles();
}

void PCRGui::importWaitingFiles()
{
    // A missing file only raises an alert, and the loop goes on to the next file. A file that
    // starts loading sets m_importLoader and ends the loop. For example, with ["gone", "lib"],
    // "gone" is reported and "lib" starts.
    while (!m_importLoader && !m_closing && !m_waitingImports.isEmpty())
        importLibraryFile(m_waitingImports.takeFirst());
}

void PCRGui::importLibraryFile(const QString &fileName)
{
    if (m_closing || m_importLoader)
        return;
    const QFileInfo file(fileName);
    // Named on a command line, a file may not be there at all; one that is no
    // regular file (a pipe, a device) is refused by the reading itself.
    if (!file.exists()) {
        showAlert(
            alertText(tr("There is no library file %1.").arg(QDir::toNativeSeparators(fileName).toHtmlEscaped())));
        return;
    }
    // The imported protocols go after the whole working library.
    m_workingLibrary->finishLoading();
    startImport(fileName);
}

void PCRGui::reportImportFailure(const QString &fileName, const QString &error, int added)
{
    // added counts the protocols already appended before the error; they stay in the library.
    showAlert(
        alertText(tr("The library %1 could not be read:").arg(QDir::toNativeSeparators(fileName).toHtmlEscaped()) +
                  QStringLiteral("<br>") + error.toHtmlEscaped() + QStringLiteral("<br><br>") +
                  (added > 0 ? tr("The protocols read before the error (%1) were added.").arg(added)
                             : tr("No protocol was added."))));
}

bool PCRGui::confirmNameChanges(const QString &fileName, const std::vector<ProgramExporter::NameChange> &shown,
                                int count)
{
    // This answers yes without asking while closing or at a session end, when no box may open.
    if (m_endingSession || m_closing)
        return true;
    // A zero character cannot be shown; its picture can.
    const auto visible = [](QString name) { return name.replace(QChar(0), QChar(0x2400)).toHtmlEscaped(); };
    QString list;
    for (const ProgramExporter::NameChange &change : shown)
        list += QStringLiteral("<br>") + visible(change.inFile) + QStringLiteral(" → ") + visible(change.stored);
    // shown may hold fewer than count entries: with count 12 and 10 shown, the list ends "and 2
    // more".
    const int unshown = count - static_cast<int>(shown.size());
    if (unshown > 0)
        list += QStringLiteral("<br>") + tr("and %1 more").arg(unshown);
    AlertMessageBox box;
    box.setText(alertText(
        tr("A machine holds protocol names in Latin-1 characters only. Names in %1 that hold other characters "
           "will change as they are imported: each such character becomes \"?\", and a zero character is left "
           "out. Names that change: %2.")
            .arg(QDir::toNativeSeparators(fileName).toHtmlEscaped())
            .arg(count) +
        list + QStringLiteral("<br><br>") + tr("OK imports the protocols under these names. Cancel imports nothing.")));
    box.addCancelButton();
    box.exec();
    // The loader takes false as a refusal; endImport then reads declined() and reports no empty
    // file.
    return box.wasConfirmed();
}

void PCRGui::startImport(const QString &fileName)
{
    qCDebug(lcApp) << "Importing in the background:" << fileName;
    // The loader appends straight into the program model and is asked about names through the
    // question set below.
    m_importLoader = new LibraryLoader(*m_programModel, LibraryLoader::Naming::Ask, this);
    m_importLoader->setNameChangeQuestion(
        [this, fileName](const std::vector<ProgramExporter::NameChange> &shown, int count) {
            return confirmNameChanges(fileName, shown, count);
        });
    // Import stays disabled until endImport, the only place it is enabled again.
    m_ui->actionImport->setEnabled(false);
    connect(m_importLoader, &LibraryLoader::progressed, this, [this](int appended, int total) {
        // Batches can follow one another without the timer getting a turn.
        if (!m_importProgress && m_importStarted.elapsed() >= m_importProgressDelayMs)
            showImportProgress();
        if (!m_importProgress)
            return;
        // A negative total becomes 0, and a 0..0 range makes the dialog show a busy bar.
        m_importProgress->setMaximum(std::max(total, 0));
        m_importProgress->setValue(appended);
    });
    connect(m_importLoader, &LibraryLoader::finished, this,
            [this, fileName](bool ok, const QString &error) { endImport(fileName, ok, error); });
    // A quick import shows nothing; a long one says how far it is.
    m_importProgressTimer = new QTimer(this);
    m_importProgressTimer->setSingleShot(true);
    connect(m_importProgressTimer, &QTimer::timeout, this, &PCRGui::showImportProgress);
    m_importProgressTimer->start(m_importProgressDelayMs);
    m_importStarted.start();
    m_importLoader->startFile(fileName);
}

void PCRGui::showImportProgress()
{
    // This returns if the import already ended or the dialog is up, so a late timeout does
    // nothing.
    if (!m_importLoader || m_importProgress)
        return;
    // A null cancel text gives the dialog no cancel button. The 0..0 range shows a busy bar until
    // a total is known.
    m_importProgress = new QProgressDialog(tr("Importing protocols…"), QString(), 0, 0, this);
    m_importProgress->setObjectName(QStringLiteral("importProgress"));
    m_importProgress->setWindowTitle(windowTitleText());
    // The library changes under the user's hands until the import is over.
    m_importProgress->setWindowModality(Qt::WindowModal);
    m_importProgress->setMinimumDuration(0);
    // With these off, reaching the maximum neither hides nor resets the dialog; endImport alone
    // takes it down.
    m_importProgress->setAutoClose(false);
    m_importProgress->setAutoReset(false);
    // A loader that already knows its total starts the dialog at the right place, not empty.
    if (m_importLoader->total() > 0) {
        m_importProgress->setMaximum(m_importLoader->total());
        m_importProgress->setValue(m_importLoader->appended());
    }
    m_importProgress->show();
}

void PCRGui::endImport(const QString &fileName, bool ok, const QString &error)
{
    // The timer goes first, so no timeout can show a dialog for an import that has ended.
    delete m_importProgressTimer;
    m_importProgressTimer = nullptr;
    if (m_importProgress) {
        m_importProgress->hide();
        m_importProgress->deleteLater();
        m_importProgress = nullptr;
    }
    // The counts are read before the loader is scheduled for deletion.
    const int added = m_importLoader->appended();
    // An empty file is one that read fine, was not declined at the name question, and held no
    // protocol. A refusal therefore raises no alert.
    const bool empty = ok && !m_importLoader->declined() && m_importLoader->total() == 0;
    m_importLoader->deleteLater();
    m_importLoader = nullptr;
    m_ui->actionImport->setEnabled(true);
    // When closing, no alert is shown and the queued files are not started.
    if (m_closing)
        return;
    if (!ok)
        reportImportFailure(fileName, error, added);
    else if (empty)
        showAlert(alertText(QDir::toNativeSeparators(fileName).toHtmlEscaped() + QStringLiteral("<br>") +
                            ProgramExporter::noProtocolsText().toHtmlEscaped()));
    importWaitingFiles();
}

void PCRGui::on_actionRunHistory_triggered()
{
    // The window is made once and then only shown again. It is hooked to the recorder's live
    // changes and shown the latest recording problem already known.
    if (!m_historyWindow) {
        // A window of its own, owned by this one.
        m_historyWindow = new RunHistoryWindow(m_recorder->databasePath(), this);
        connect(m_historyWindow, &RunHistoryWindow::addProgramToLibrary, this,
                qOverload<const TavroProgram &>(&PCRGui::programUpdated));
        // The window asks for the runs in progress each time it needs them, rather than keeping a
        // copy.
        m_historyWindow->setRunsInProgress([this] { return m_recorder->followedRunIds(); });
        connect(m_recorder, &RunRecorder::runsChanged, m_historyWindow, &RunHistoryWindow::refresh);
        connect(m_recorder, &RunRecorder::stateRecorded, m_historyWindow, &RunHistoryWindow::runRecorded);
        connect(m_recorder, &RunRecorder::problem, m_historyWindow, &RunHistoryWindow::showRecordingProblem);
        if (!m_recorder->problems().isEmpty())
            m_historyWindow->showRecordingProblem(m_recorder->problems().constLast());
    }
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
}

void PCRGui::on_actionUserGuide_triggered()
{
    const QString guide = UserGuide::locate(m_applicationDirectory);
    // An empty result means no guide was found anywhere locate looks.
    if (guide.isEmpty()) {
        const QString installed = QStringLiteral("/usr/share/doc/cyclora/") + QLatin1String(UserGuide::kFileName);
        showAlert(alertText(
            tr("The user guide was not found. The Cyclora package installs it as %1.").arg(installed.toHtmlEscaped())));
        return;
    }
    // openUrl returns false when the desktop had nothing to open the file with.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(guide)))
        showAlert(alertText(tr("The user guide could not be opened: no program of the desktop opened %1.")
                                .arg(QDir::toNativeSeparators(guide).toHtmlEscaped())));
}

void PCRGui::on_actionAbout_triggered()
{
    // The program's own box, dark like its windows: the application's white
    // label text would not read on a plain light dialog.
    AlertMessageBox box;
    box.setObjectName(QStringLiteral("aboutCyclora"));
    box.setWindowTitle(AboutCyclora::title());
    box.setTextFormat(Qt::RichText);
    box.setText(AboutCyclora::text());
    // The window icon is scaled to kAboutIconSize for the box.
    box.setIconPixmap(QApplication::windowIcon().pixmap(kAboutIconSize));
    box.exec();
}

void PCRGui::slotCurrentChanged(int i)
{
    // Index 0 is the library tab; the upload button only shows there.
    m_ui->uploadProgram->setVisible(i == 0);
    // A tab change by anyone clears the page that was brought forward, so tellMachine stops
    // treating that page as unseen.
    m_pageBroughtForward.clear();
}

void PCRGui::moveDesktopCursor()
{
    // The cursor moves one pixel left and straight back, so it ends where it started.
    const QPoint position = QCursor::pos();
    QCursor::setPos(position - QPoint(1, 0));
    QCursor::setPos(position);
}

void PCRGui::closeForSessionEnd()
{
    // From here on showAlert only logs, and confirmNameChanges answers yes without asking.
    m_endingSession = true;
    // A name dialog cancelled below must not be followed by another one.
    m_ui->programLibrary->stopAskingForNames();
    // activeModalWidget is the topmost modal, so each pass closes the one on top. The loop stops
    // when none is left, or after kMaxModalDepth passes.
    for (int i = 0; i < kMaxModalDepth; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }
    // close runs closeEvent with m_endingSession set, so nothing there asks the user.
    close();
}

QStringList PCRGui::runningMachines() const
{
    QStringList names;
    for (auto it = m_runEventMemories.cbegin(); it != m_runEventMemories.cend(); ++it) {
        // Only machines that have sent a state and whose status RunRules counts as active are
        // listed.
        if (!it.value().stateSeen || !RunRules::isActive(it.value().status))
            continue;
        TavroConnection *machine = it.key();
        // An unnamed machine is listed by its serial number. The names are sorted, so the list
        // reads the same each time.
        names.append(machine->machineName().isEmpty() ? machine->serialNumber() : machine->machineName());
    }
    names.sort();
    return names;
}

QString PCRGui::closeQuestionText(const QStringList &running, const RunRecorder::Unwritten *unwritten,
                                  const QString *libraryError) const
{
    QStringList paragraphs;
    if (!running.isEmpty())
        paragraphs.append(
            tr("Running now: %1. The machines carry on with their runs without Cyclora; the runs are recorded again "
               "once Cyclora is started again.")
                .arg(running.join(QStringLiteral(", ")).toHtmlEscaped()));
    if (unwritten) {
        // The state count is the waiting states plus the aside states; for example, 3 and 2 give
        // "5 states wait". The next two-argument arg fills %2 with the machines and %3 with the
        // reason.
        paragraphs.append(tr("The runs on %2 are not all written to the run history yet: %1 states wait, because "
                             "%3. Closing writes them to a file beside the run history, and the next start adds them "
                             "to it.")
                              .arg(unwritten->waitingStates + unwritten->asideStates)
                              .arg(unwritten->machines.join(QStringLiteral(", ")).toHtmlEscaped(),
                                   unwritten->reason.toHtmlEscaped()));
    }
    // With a library error, OK means losing the changes, and the box says so. Otherwise it only
    // says what OK and Cancel do.
    if (libraryError) {
        const QString path = QDir::toNativeSeparators(m_workingLibrary->savePath()).toHtmlEscaped();
        paragraphs.append(tr("The library could not be saved to") + QStringLiteral("<br>") + path +
                          QStringLiteral("<br>") + libraryError->toHtmlEscaped() + QStringLiteral("<br>") +
                          tr("The file there was left as it was."));
        paragraphs.append(tr("OK closes Cyclora anyway, and the changes since the last save are lost. Cancel keeps "
                             "Cyclora open, so that you can free the disk or export the library."));
    } else {
        paragraphs.append(tr("OK closes Cyclora anyway. Cancel keeps Cyclora open."));
    }
    return alertText(paragraphs.join(QStringLiteral("<br><br>")));
}

void PCRGui::writeRunStatesAside()
{
    // The unwritten summary is taken before writeAside, for the log line when nothing could be
    // written.
    const RunRecorder::Unwritten unwritten = m_recorder->unwritten();
    QString error;
    const QString path = m_recorder->writeAside(&error);
    const QString historyFolder = QFileInfo(m_recorder->databasePath()).absolutePath();
    // An empty path means no file took the states. The loss is logged always and shown only when
    // someone is there.
    if (path.isEmpty()) {
        qCWarning(lcApp).noquote() << "Run states lost at close:" << unwritten.waitingStates << "states of"
                                   << unwritten.machines.join(QStringLiteral(", ")) << "-" << error;
        if (!m_endingSession)
            showAlert(alertText(tr("The run states could not be written anywhere, and are lost:") +
                                QStringLiteral("<br>") + error.toHtmlEscaped()));
        return;
    }
    qCWarning(lcApp).noquote() << "Run states that the run history could not take written to" << path;
    // Beside the history, the next start finds them where the user would look.
    if (!m_endingSession && QFileInfo(path).absolutePath() != historyFolder)
        showAlert(alertText(tr("The run states could not be written beside the run history either, so they were "
                               "written to %1. The next start adds them to the run history.")
                                .arg(QDir::toNativeSeparators(path).toHtmlEscaped())));
}

void PCRGui::closeEvent(QCloseEvent *event)
{
    // Set first, so uploads, machine choice, imports and alerts from the import stop while the
    // close is decided.
    m_closing = true;
    if (m_importLoader) {
        // What the import has not brought in yet is still in its file; the
        // working library itself is written whole (the write waits for its
        // reading).
        qCWarning(lcApp) << "Import stopped at close after" << m_importLoader->appended() << "protocols";
        // This only cancels. The loader is deleted later through endImport, and the library write
        // below waits for the reading.
        m_importLoader->cancel();
    }
    // A library the file already holds is not written again: on a full disk
    // the write would fail and speak of a library with nothing to lose.
    QString libraryError;
    // This short-circuits: a library without unsaved changes is not written at all, and
    // librarySaved is true.
    const bool librarySaved = !m_workingLibrary->hasUnsavedChanges() || m_workingLibrary->save(&libraryError);
    // Pending states are written first; hasWaiting then tells what still could not be written.
    m_recorder->writePending();
    const bool statesWaiting = m_recorder->hasWaiting();

    if (m_endingSession) {
        // Nobody to ask: what the files cannot take goes beside them, and the
        // next start says where.
        if (!librarySaved) {
            QString asideError;
            const QString aside = m_workingLibrary->saveAside(&asideError);
            qCWarning(lcApp).noquote() << "Library not saved at session end to" << m_workingLibrary->savePath()
                                       << libraryError << "written aside to" << aside << asideError;
        }
        if (statesWaiting)
            writeRunStatesAside();
    } else {
        const QStringList running = runningMachines();
        // The question comes only when something would be lost or a machine is still running.
        if (!librarySaved || statesWaiting || !running.isEmpty()) {
            const RunRecorder::Unwritten unwritten = m_recorder->unwritten();
            AlertMessageBox box;
            box.setObjectName(QStringLiteral("closeQuestion"));
            box.setText(closeQuestionText(running, statesWaiting ? &unwritten : nullptr,
                                          librarySaved ? nullptr : &libraryError));
            box.addCancelButton();
            // Escape counts as Cancel and keeps the window open.
            box.setEscapeButton(box.button(QMessageBox::Cancel));
            box.exec();
            if (!box.wasConfirmed()) {
                // m_closing is cleared so the window works again. A cancelled import is not
                // restarted.
                m_closing = false;
                event->ignore();
                return;
            }
        }
        // The states are written aside only after OK; with Cancel they stay waiting in the
        // recorder.
        if (statesWaiting)
            writeRunStatesAside();
    }
    // The history window is closed with this one, and the placement is saved for the next start.
    if (m_historyWindow)
        m_historyWindow->close();
    WindowPlacement::save(this, QLatin1String(kPlacementName));
    event->accept();
}

// --- Telling the user when a run needs them ----------------------------------

void PCRGui::setRunNotifier(RunNotifier *notifier)
{
    // Setting the same notifier again does nothing. Otherwise the old one is deleted and the new
    // one becomes this window's child.
    if (notifier == m_runNotifier)
        return;
    delete m_runNotifier;
    m_runNotifier = notifier;
    m_runNotifier->setParent(this);
    // A machine whose page is gone is not brought forward.
    connect(m_runNotifier, &RunNotifier::showRequested, this, [this](TavroConnection *machine) {
        // Only a machine with a page can be shown.
        if (m_pages.contains(machine))
            bringToFront(machine);
    });
}

RunNotifier *PCRGui::runNotifier()
{
    // When no notifier was set, a DesktopNotifier is made on first use.
    if (!m_runNotifier)
        setRunNotifier(new DesktopNotifier);
    return m_runNotifier;
}

void PCRGui::bringToFront(TavroConnection *machine)
{
    if (PCRVisualizer *page = m_pages.value(machine))
        m_ui->programLibraryViewer->setCurrentWidget(page);
    // The user asked for the page: what happens on it now is seen.
    m_pageBroughtForward.clear();
    // The minimized flag is cleared and the window is activated, so a minimized window comes back
    // as well as coming to the front.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

LabLinkBridge *PCRGui::ensureLabLink()
{
    // The bridge and its indicator are made once. Later calls return the same bridge.
    if (m_labLink)
        return m_labLink;
    m_labLink = new LabLinkBridge(m_recorder, this);
    auto *indicator = new LabLinkIndicator(m_labLink, this);
    // The indicator goes right after the version label, which pushes the save notice one place to
    // the right.
    m_ui->horizontalLayout->insertWidget(m_ui->horizontalLayout->indexOf(m_ui->version_label) + 1, indicator, 1);
    // Pages made before the link existed were not watched in findNewPCR, so each of them is
    // watched now.
    for (auto page = m_pages.constBegin(); page != m_pages.constEnd(); ++page)
        m_labLink->watch(page.key(), page.value()->run());
    return m_labLink;
}

void PCRGui::startLabLink(const LabBrokerSettings &settings)
{
    // The link is created if needed, so starting works even when it was never opened.
    ensureLabLink()->start(settings);
}

void PCRGui::on_actionLabLink_triggered()
{
    m_labLinkController->openDialog();
}

void PCRGui::showLabLinkProblem(const QString &reason)
{
    ensureLabLink()->showProblem(reason);
}

void PCRGui::watchRunEvents(TavroConnection *connection)
{
    // Each connection starts with a fresh memory. A connection seen again starts from nothing.
    m_runEventMemories.insert(connection, RunEvents::Memory());
    connect(connection, &TavroConnection::stateRecieved, this, [this, connection](const PCRState &state) {
        // afterState works from the stored memory, and tellRunEvents stores the memory it returns.
        tellRunEvents(connection,
                      RunEvents::afterState(m_runEventMemories.value(connection), state.status(), state.error()));
    });
    connect(connection, &TavroConnection::detached, this, [this, connection] {
        tellRunEvents(connection, RunEvents::afterUnplug(m_runEventMemories.value(connection)));
    });
}

void PCRGui::tellRunEvents(TavroConnection *connection, const RunEvents::Outcome &outcome)
{
    // The memory is stored first, so the next state builds on this outcome even when no notice is
    // shown.
    m_runEventMemories.insert(connection, outcome.memory);
    // The lab hears of every happening, watched here or not.
    if (m_labLink)
        m_labLink->tellEvents(connection, outcome);
    for (const RunEvents::Event &event : outcome.events)
        tellMachine(connection, RunEvents::title(event), RunEvents::detail(event));
}

void PCRGui::tellMachine(TavroConnection *connection, const QString &title, const QString &detail)
{
    // Whoever watches the machine's page sees it happen; the event is spent all the same.
    PCRVisualizer *page = m_pages.value(connection);
    // Whether a notice is needed depends on three things: the window is active, this page is the
    // current tab, and this page was brought forward without the user asking.
    if (!RunEvents::noticeNeeded(isActiveWindow(), page && m_ui->programLibraryViewer->currentWidget() == page,
                                 page && page == m_pageBroughtForward))
        return;
    // An unnamed machine is named by its serial number in the notice.
    const QString machineName =
        connection->machineName().isEmpty() ? connection->serialNumber() : connection->machineName();
    runNotifier()->notify(connection, title, machineName + QStringLiteral(": ") + detail);
}

void PCRGui::bringPageForward(PCRVisualizer *page)
{
    // This is read before switching, because afterwards the page is always current.
    const bool inView = isActiveWindow() && m_ui->programLibraryViewer->currentWidget() == page;
    m_ui->programLibraryViewer->setCurrentWidget(page);
    // Switched to without the user's asking: the user may be looking at
    // something else in the window, and has not seen what the page tells yet.
    if (!inView)
        m_pageBroughtForward = page;
}

void PCRGui::showFault(PCRVisualizer *page, Error fault)
{
    // A page not in the tab widget gets nothing.
    const int index = m_ui->programLibraryViewer->indexOf(page);
    if (index < 0)
        return;
    // The tooltip is set for every fault, NO_ERROR included, to whatever RunEvents explains.
    m_ui->programLibraryViewer->setTabToolTip(index, RunEvents::faultExplanation(fault));
    // The mark sits at the tab's right, inside the tab's picture: a tab icon
    // would be drawn over the edge the tabs share. Hovering it shows the tab's
    // tooltip, as the label has none of its own.
    QTabBar *tabs = m_ui->programLibraryViewer->tabBar();
    QWidget *mark = tabs->tabButton(index, QTabBar::RightSide);
    // Clearing the fault removes the mark if there is one. A new fault with a mark already there
    // keeps the one mark.
    if (fault == NO_ERROR) {
        if (mark) {
            tabs->setTabButton(index, QTabBar::RightSide, nullptr);
            mark->deleteLater();
        }
        return;
    }
    if (mark)
        return;
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("faultMark"));
    label->setAccessibleName(tr("Fault"));
    const QSize markSize(kFaultMarkSize, kFaultMarkSize);
    // The pixmap is made for this window, so it suits the window's screen scaling.
    label->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(windowHandle(), markSize));
    // Clear of the tab picture's right edge.
    label->setContentsMargins(0, 0, kFaultMarkMargin, 0);
    // The fixed width is the mark plus the right margin.
    label->setFixedSize(markSize + QSize(kFaultMarkMargin, 0));
    tabs->setTabButton(index, QTabBar::RightSide, label);
}

void PCRGui::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Back in the window, the user sees the page that was brought forward.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_pageBroughtForward.clear();
}
