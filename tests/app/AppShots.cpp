// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// Not a test: draws the main window and its dialogs as a user meets them and
// saves each as a PNG for a look by eye, on a bus of simulated machines:
//   xvfb-run -a -s "-screen 0 1280x800x24" app-shots <folder>
// It runs with a home folder of its own, so the user's library is not touched,
// and in the language of the locale, as the program does (LANG=es_ES.UTF-8).

#include "device/TavroConnection.h"
#include "device/TavroConnectionModel.h"
#include "library/TavroProgramModel.h"
#include "run/MachineRun.h"
#include "sim/SimulatedBus.h"
#include "support/TemporaryHome.h"
#include "ui/app/FocusMarker.h"
#include "ui/app/ImageButtonStyle.h"
#include "ui/app/LabLinkBridge.h"
#include "ui/app/LabLinkDialog.h"
#include "ui/app/PCRGui.h"
#include "ui/app/StartUp.h"
#include "ui/app/Translations.h"
#include "ui/common/AlertMessageBox.h"
#include "ui/common/FileChooser.h"
#include "ui/device/SelectConnectionDialog.h"
#include "ui/history/RunHistoryWindow.h"
#include "ui/library/ProgramLibrary.h"
#include "ui/library/RowSelectionTable.h"
#include "ui/library/SaveProtocolNamePopup.h"
#include "ui/monitor/PCRVisualizer.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <QToolTip>

namespace {

void save(QWidget *widget, const QString &folder, const QString &name)
{
    QApplication::processEvents();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    QTextStream(stdout) << path << "\n";
}

void pollAll(PCRGui &window)
{
    for (int row = 0; row < window.connectionModel()->connectionCount(); ++row)
        window.connectionModel()->connectionAt(row)->poll();
    QApplication::processEvents();
}

// Machine time moves in steps of a second, and the program polls after each,
// as it would at one poll per state report.
// The wall clock of the pictures: it moves with machine time, so that what the
// pages count in wall time (how long the power was off) reads as a user sees it.
QDateTime g_wallClock = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

void runFor(SimulatedBus &bus, PCRGui &window, int seconds)
{
    for (int second = 0; second < seconds; ++second) {
        bus.advance(1000);
        g_wallClock = g_wallClock.addSecs(1);
        pollAll(window);
    }
}

void upload(TavroConnection *connection, const TavroProgram &program)
{
    // As the window's upload ends: the run history hears of it once the
    // machine shows it back, at the next poll.
    connection->sendProgram(program);
}

// A short PCR that runs to its end within a few minutes of machine time.
TavroProgram quickCheck()
{
    ShortPCRProtocol pcr;
    pcr.set_protocolname("Quick Check");
    pcr.set_lidtemp(105);
    pcr.set_initializationtemp(95);
    pcr.set_initializationtime(10);
    pcr.set_denaturationtemp(95);
    pcr.set_denaturationtime(10);
    pcr.set_annealingtemp(55);
    pcr.set_annealingtime(10);
    pcr.set_extensiontemp(72);
    pcr.set_extensiontime(10);
    pcr.set_cyclenumber(3);
    pcr.set_finalextensiontemp(72);
    pcr.set_finalextensiontime(10);
    return TavroProgram::fromShortPCR(pcr);
}

} // namespace

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(cyclora);
    QApplication application(argc, argv);
    // As the program itself does, so that the About box shows the icon.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Resources/winIcon.ico")));
    Translations translations;
    translations.install(QLocale::system());
    QApplication::setStyle(new ImageButtonStyle);
    application.setStyleSheet(StartUp::applicationStyleSheet());
    if (argc < 2) {
        QTextStream(stderr) << "usage: app-shots <folder>\n";
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const TemporaryHome home;
    if (!home.isValid()) {
        QTextStream(stderr) << "app-shots: no temporary home folder\n";
        return 1;
    }

    SimulatedBus bus;
    bus.addMachine(QStringLiteral("SIM-0001"), QStringLiteral("Bench A"));
    bus.addMachine(QStringLiteral("SIM-0002"), QStringLiteral("Teaching Lab"));
    // Its factory protocol runs a thousand cycles, more than the PCR form edits.
    bus.addMachine(QStringLiteral("SIM-0003"), QStringLiteral("Long Bench"))->setFactoryCycles(1000);

    // The example library as the working library, read at start as a user's is.
    QDir().mkpath(PCRGui::libraryFolderPath());
    QFile::copy(QStringLiteral(CYCLORA_SOURCE_DIR "/Example/Example Protocols.plf"), PCRGui::workingLibraryPath());
    PCRGui window(nullptr, Qt::WindowFlags(), QStringLiteral(CYCLORA_SOURCE_DIR), &bus);
    window.show();

    // The first scan finds both machines; their answers come at the next poll.
    QTimerEvent tick(window.scanTimerId());
    QApplication::sendEvent(&window, &tick);
    save(&window, folder, QStringLiteral("machines-loading"));
    pollAll(window);
    window.tabWidget()->setCurrentIndex(0);
    save(&window, folder, QStringLiteral("library"));
    {
        // The keyboard user's view: the ring on the control with the focus.
        FocusMarker marker;
        QApplication::setActiveWindow(&window);
        if (auto *add = window.findChild<QWidget *>(QStringLiteral("addProgram")))
            add->setFocus(Qt::TabFocusReason);
        save(&window, folder, QStringLiteral("library-focus"));
        window.setFocus();
    }

    // A run on the first machine: the window uploads the library's standard PCR.
    TavroConnection *bench = window.connectionModel()->connectionAt(0);
    upload(bench, window.programModel()->programAt(0));
    window.tabWidget()->setCurrentIndex(1);
    runFor(bus, window, 60);
    save(&window, folder, QStringLiteral("machine-heating"));
    runFor(bus, window, 400);
    save(&window, folder, QStringLiteral("machine-cycling"));
    {
        // A heater fault: the status line in red, a warning mark on the tab, and
        // the tab's tooltip saying what is wrong, seen from the library.
        SimulatedMachine *benchMachine = bus.machine(QStringLiteral("SIM-0001"));
        window.pageOf(bench)->run()->setClock([] { return g_wallClock; });
        benchMachine->injectFault(SLOW_LID_HEATER);
        runFor(bus, window, 2);
        save(&window, folder, QStringLiteral("machine-fault"));
        window.tabWidget()->setCurrentIndex(0);
        QTabBar *tabs = window.tabWidget()->tabBar();
        QToolTip::showText(tabs->mapToGlobal(tabs->tabRect(1).center()), window.tabWidget()->tabToolTip(1), tabs);
        QApplication::processEvents();
        save(&window, folder, QStringLiteral("machine-fault-tab"));
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->inherits("QTipLabel") && top->isVisible())
                save(top, folder, QStringLiteral("machine-fault-tooltip"));
        }
        QToolTip::hideText();
        window.tabWidget()->setCurrentIndex(1);
        benchMachine->clearFaults();
        // The power goes for three minutes; the run resumes, and the page says so.
        benchMachine->injectFault(NO_POWER);
        runFor(bus, window, 2);
        save(&window, folder, QStringLiteral("machine-no-power"));
        runFor(bus, window, 190);
        benchMachine->clearFaults();
        runFor(bus, window, 3);
        save(&window, folder, QStringLiteral("machine-power-back"));
        // The window at its smallest, as a small or high-density screen may hold it.
        const QSize opening = window.size();
        window.resize(window.minimumSizeHint().expandedTo(window.minimumSize()));
        save(&window, folder, QStringLiteral("smallest-machine"));
        window.tabWidget()->setCurrentIndex(0);
        save(&window, folder, QStringLiteral("smallest-library"));
        window.tabWidget()->setCurrentIndex(1);
        window.resize(opening);
    }
    if (auto *pages = window.tabWidget()->widget(1)->findChild<QTabWidget *>(QStringLiteral("displayWidgets"))) {
        pages->setCurrentIndex(pages->count() - 1);
        save(&window, folder, QStringLiteral("machine-settings"));
        pages->setCurrentIndex(0);
    }
    // The second machine waits idle: its plot's time axis starts at 0.
    window.tabWidget()->setCurrentIndex(2);
    save(&window, folder, QStringLiteral("machine-idle"));
    window.tabWidget()->setCurrentIndex(1);

    {
        // Asked on the second machine's page, the choice offers that machine.
        SelectConnectionDialog choice(window.connectionModel(), &window, {}, window.connectionModel()->connectionAt(1));
        choice.setWindowTitle(QCoreApplication::translate("PCRGui", "Select Machine"));
        choice.show();
        save(&choice, folder, QStringLiteral("machine-choice"));
    }
    {
        SaveProtocolNamePopup names(&window);
        names.proposeName(QStringLiteral("Standard PCR"));
        names.show();
        save(&names, folder, QStringLiteral("name-dialog"));
    }
    if (auto *menu = window.findChild<QMenu *>(QStringLiteral("menuFile"))) {
        // The File menu with its keys.
        menu->popup(window.mapToGlobal(QPoint(0, 0)));
        save(menu, folder, QStringLiteral("file-menu"));
        menu->close();
    }
    if (auto *menu = window.findChild<QMenu *>(QStringLiteral("menuHelp"))) {
        // The Help menu with its keys.
        menu->popup(window.mapToGlobal(QPoint(0, 0)));
        save(menu, folder, QStringLiteral("help-menu"));
        menu->close();
    }
    {
        // About Cyclora, drawn and closed once it is up.
        QTimer::singleShot(0, &window, [&folder] {
            if (QWidget *about = QApplication::activeModalWidget()) {
                save(about, folder, QStringLiteral("about"));
                about->close();
            }
        });
        window.findChild<QAction *>(QStringLiteral("actionAbout"))->trigger();
    }
    {
        // 150 °C typed into the library editor's denaturation: the notice
        // below the field is a window of its own, so the screen is grabbed.
        window.tabWidget()->setCurrentIndex(0);
        QApplication::processEvents();
        QAbstractSpinBox *field = nullptr;
        for (QAbstractSpinBox *candidate : window.findChildren<QAbstractSpinBox *>(QStringLiteral("denaturationTemp")))
            field = candidate->isVisible() ? candidate : field;
        if (field) {
            field->setFocus();
            field->selectAll();
            for (const QChar key : QStringLiteral("150")) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + key.digitValue(), Qt::NoModifier, QString(key));
                QApplication::sendEvent(field, &press);
            }
            QApplication::processEvents();
            const QPoint corner = window.mapToGlobal(QPoint(0, 0));
            const QString path = folder + QStringLiteral("/out-of-range.png");
            if (QScreen *screen = window.screen())
                screen->grabWindow(0, corner.x(), corner.y(), window.width(), window.height()).save(path);
            QTextStream(stdout) << path << "\n";
            QTextStream(stdout) << "tooltip: " << field->toolTip() << "\n";
            // Enter puts the field's last good value back.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(field, &enter);
            if (auto *notice = field->findChild<QLabel *>(QStringLiteral("rangeNotice")))
                notice->hide();
        }
        window.tabWidget()->setCurrentIndex(1);
    }
    {
        // Save Data on the first machine's page, which then says where the file went.
        SelectConnectionDialog::setAnswerHook([](SelectConnectionDialog &) { return int(QDialog::Accepted); });
        FileChooser::setNextAnswer(home.path() + QStringLiteral("/Bench A-data.csv"));
        window.findChild<QAction *>(QStringLiteral("actionSave"))->trigger();
        SelectConnectionDialog::setAnswerHook({});
        save(&window, folder, QStringLiteral("machine-data-saved"));
    }
    {
        // The question before a protocol is deleted; answered Cancel once drawn.
        window.tabWidget()->setCurrentIndex(0);
        ProgramLibrary::queueDeleteAnswer([&folder](QMessageBox &box) {
            box.show();
            save(&box, folder, QStringLiteral("delete-question"));
            box.button(QMessageBox::Cancel)->click();
        });
        if (auto *remove = window.findChild<QAbstractButton *>(QStringLiteral("removeProgram")))
            remove->click();
        window.tabWidget()->setCurrentIndex(1);
    }
    {
        AlertMessageBox replug;
        replug.setText(PCRGui::replugText());
        replug.show();
        save(&replug, folder, QStringLiteral("warning-replug"));
    }
    {
        AlertMessageBox notTaken;
        notTaken.setText(
            PCRGui::uploadFailedText(QStringLiteral("The protocol could not be sent to the machine: Broken pipe")));
        notTaken.show();
        save(&notTaken, folder, QStringLiteral("warning-upload-not-taken"));
    }
    {
        AlertMessageBox unsupported;
        unsupported.setText(PCRGui::unsupportedFirmwareText());
        unsupported.show();
        save(&unsupported, folder, QStringLiteral("warning-unsupported"));
    }

    // A few more runs on the second machine, each ending its own way, then the history.
    TavroConnection *lab = window.connectionModel()->connectionAt(1);
    upload(lab, quickCheck());
    runFor(bus, window, 620);
    upload(lab, window.programModel()->programAt(2));
    runFor(bus, window, 200);
    lab->setState(STOPPED);
    runFor(bus, window, 5);
    upload(lab, window.programModel()->programAt(1));
    runFor(bus, window, 60);
    upload(lab, window.programModel()->programAt(3));
    runFor(bus, window, 30);
    // The long run, well into its cycles: the step line counts all thousand.
    bus.machine(QStringLiteral("SIM-0003"))->command(RUNNING);
    window.tabWidget()->setCurrentIndex(3);
    runFor(bus, window, 1200);
    save(&window, folder, QStringLiteral("machine-thousand-cycles"));

    window.findChild<QAction *>(QStringLiteral("actionRunHistory"))->trigger();
    if (RunHistoryWindow *history = window.runHistoryWindow()) {
        history->resize(1000, 720);
        history->runList()->selectRow(3);
        save(history, folder, QStringLiteral("run-history"));
        history->close();
    }

    {
        LabLinkSettings lab;
        lab.enabled = true;
        lab.broker.host = QStringLiteral("broker.lab.example");
        lab.broker.port = LabBrokerSettings::kTlsPort;
        lab.broker.tls = true;
        lab.broker.user = QStringLiteral("bench-pc-3");
        LabLinkDialog dialog(lab, QStringLiteral("password"),
                             window.labLink() ? window.labLink()->publisher() : nullptr, &window);
        dialog.setSecretStoreState(LabLinkDialog::SecretStoreState::Missing);
        dialog.show();
        save(&dialog, folder, QStringLiteral("lab-link"));
        dialog.findChild<QLineEdit *>(QStringLiteral("port"))->setText(QStringLiteral("70000"));
        dialog.testConnection();
        save(&dialog, folder, QStringLiteral("lab-link-bad-port"));
    }

    // Another program takes the run history while the second machine runs on;
    // then the user closes the window and is asked, once.
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-program"));
    other.setDatabaseName(window.runRecorder()->databasePath());
    if (other.open())
        QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    // The warning that the history cannot be written comes first; the user reads it.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, &window, [&answer] {
        if (auto *told = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            answer.stop();
            told->accept();
        }
    });
    answer.start(50);
    runFor(bus, window, 8);
    QTimer::singleShot(100, &window, [folder] {
        if (auto *question = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            save(question, folder, QStringLiteral("close-question"));
            question->reject();
        }
    });
    window.close();
    QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
    return 0;
}
