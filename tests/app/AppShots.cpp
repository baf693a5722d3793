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
#include "ui/app/PCRGui.h"
#include "ui/app/StartUp.h"
#include "ui/app/Translations.h"
#include "ui/common/AlertMessageBox.h"
#include "ui/device/SelectConnectionDialog.h"
#include "ui/history/RunHistoryWindow.h"
#include "ui/library/RowSelectionTable.h"
#include "ui/library/SaveProtocolNamePopup.h"
#include "ui/monitor/PCRVisualizer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>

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
void runFor(SimulatedBus &bus, PCRGui &window, int seconds)
{
    for (int second = 0; second < seconds; ++second) {
        bus.advance(1000);
        pollAll(window);
    }
}

void upload(PCRGui &window, TavroConnection *connection, const TavroProgram &program)
{
    // As the window's upload does: the run history hears of it first.
    window.pageOf(connection)->run()->programUploaded(program);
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
    upload(window, bench, window.programModel()->programAt(0));
    window.tabWidget()->setCurrentIndex(1);
    runFor(bus, window, 60);
    save(&window, folder, QStringLiteral("machine-heating"));
    runFor(bus, window, 400);
    save(&window, folder, QStringLiteral("machine-cycling"));
    if (auto *pages = window.tabWidget()->widget(1)->findChild<QTabWidget *>(QStringLiteral("displayWidgets"))) {
        pages->setCurrentIndex(pages->count() - 1);
        save(&window, folder, QStringLiteral("machine-settings"));
        pages->setCurrentIndex(0);
    }

    {
        SelectConnectionDialog choice(window.connectionModel(), &window);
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
    {
        AlertMessageBox replug;
        replug.setText(PCRGui::replugText());
        replug.show();
        save(&replug, folder, QStringLiteral("warning-replug"));
    }
    {
        AlertMessageBox unsupported;
        unsupported.setText(PCRGui::unsupportedFirmwareText());
        unsupported.show();
        save(&unsupported, folder, QStringLiteral("warning-unsupported"));
    }

    // A few more runs on the second machine, each ending its own way, then the history.
    TavroConnection *lab = window.connectionModel()->connectionAt(1);
    upload(window, lab, quickCheck());
    runFor(bus, window, 620);
    upload(window, lab, window.programModel()->programAt(2));
    runFor(bus, window, 200);
    lab->setState(STOPPED);
    runFor(bus, window, 5);
    upload(window, lab, window.programModel()->programAt(1));
    runFor(bus, window, 60);
    upload(window, lab, window.programModel()->programAt(3));
    runFor(bus, window, 30);
    window.findChild<QAction *>(QStringLiteral("actionRunHistory"))->trigger();
    if (RunHistoryWindow *history = window.runHistoryWindow()) {
        history->resize(1000, 720);
        history->runList()->selectRow(3);
        save(history, folder, QStringLiteral("run-history"));
    }
    return 0;
}
