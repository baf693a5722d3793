// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// Not a test: draws what a run went through, for a look by eye, and saves each
// picture as a PNG: the Run History with a run that had a heater fault, a power
// loss and an unplugged stretch (its mark, its tooltip, its plot), and a
// machine's page whose live plot breaks where the machine was unplugged.
//   xvfb-run -a -s "-screen 0 1280x800x24" history-shots <folder>
// In the language of the locale (LANG=es_ES.UTF-8), at any scale (QT_SCALE_FACTOR=2).

#include "device/TavroConnection.h"
#include "library/ProgramExporter.h"
#include "protocol/TavroProgram.h"
#include "record/RunDatabase.h"
#include "record/RunHistoryModel.h"
#include "ui/app/ImageButtonStyle.h"
#include "ui/app/StartUp.h"
#include "ui/app/Translations.h"
#include "ui/history/RunHistoryWindow.h"
#include "ui/library/RowSelectionTable.h"
#include "ui/monitor/PCRVisualizer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QToolTip>
#include <qwt_plot.h>

#include <cmath>

namespace {

constexpr quint32 kCycleSeconds = 140;
constexpr qint64 kMarkWaitMs = 5000;

void save(QWidget *widget, const QString &folder, const QString &name)
{
    QApplication::processEvents();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    QTextStream(stdout) << path << "\n";
}

double blockAt(quint32 second)
{
    return 75.0 + 20.0 * std::sin(second * 2.0 * M_PI / kCycleSeconds);
}

TavroProgram longProgram()
{
    TavroProgram program = TavroProgram::defaultProgram();
    program.setName(QStringLiteral("Standard PCR"));
    program.mutable_steps(TavroProgram::kPcrCycleStep - 1)->set_time(20);
    return program;
}

// A run of about 40 minutes: a lid heater fault at 10 min, the power off for
// four minutes at 15 min, the machine unplugged from 20 to 26 min.
void addTroubledRun(RunDatabase &database, const QDateTime &start)
{
    const qint64 id =
        database.beginRun(RunStart{QStringLiteral("SIM-0001"), QStringLiteral("Teaching Bench"),
                                   QStringLiteral("Standard PCR"), ProgramExporter::programText(longProgram()), start});
    QVector<RecordedState> states;
    qint64 clock = 0;
    const auto add = [&](quint32 runTime, Error error) {
        RecordedState state;
        state.clockTime = start.addSecs(clock);
        state.runTime = runTime;
        state.status = error == NO_POWER ? PAUSED : RUNNING;
        state.error = error;
        state.blockTemp = error == NO_POWER ? 40.0 : blockAt(runTime);
        state.lidTemp = error == SLOW_LID_HEATER ? 80.0 : 105.0;
        states << state;
    };
    quint32 second = 0;
    for (; second < 900; ++second, ++clock)
        add(second, second >= 600 && second < 660 ? SLOW_LID_HEATER : NO_ERROR);
    for (int off = 0; off < 240; ++off, ++clock)
        add(second, NO_POWER);
    for (; second <= 1200; ++second, ++clock)
        add(second, NO_ERROR);
    second = 1560;
    clock += 360;
    for (; second <= 2400; ++second, ++clock)
        add(second, NO_ERROR);
    database.appendStates(id, states);
    database.endRun(id, RunOutcome::Complete, start.addSecs(clock));
}

void addCleanRun(RunDatabase &database, const QDateTime &start, const QString &machine)
{
    const qint64 id = database.beginRun(
        RunStart{machine, machine, QStringLiteral("Colony PCR"), ProgramExporter::programText(longProgram()), start});
    QVector<RecordedState> states;
    for (quint32 second = 0; second <= 1800; ++second) {
        RecordedState state;
        state.clockTime = start.addSecs(second);
        state.runTime = second;
        state.status = RUNNING;
        state.blockTemp = blockAt(second);
        state.lidTemp = 105.0;
        states << state;
    }
    database.appendStates(id, states);
    database.endRun(id, RunOutcome::Complete, start.addSecs(1801));
}

PCRState machineState(quint32 second)
{
    PCRState state;
    state.set_step(3);
    state.set_cycle(1 + second / kCycleSeconds);
    state.set_timeinsec(second);
    state.set_steptimeinsec(second % 30);
    state.set_blocktemp(float(blockAt(second)));
    state.set_lidtemp(105.0f);
    state.set_probetemp(0.0f);
    state.set_powervoltage(12.0f);
    state.set_status(RUNNING);
    state.set_error(NO_ERROR);
    return state;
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
        QTextStream(stderr) << "usage: history-shots <folder>\n";
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("Run History.sqlite"));
    {
        RunDatabase database(path);
        if (!database.open(RunDatabase::Recovery::LeaveUnreadableAlone)) {
            QTextStream(stderr) << "history-shots: " << database.errorText() << "\n";
            return 1;
        }
        const QDateTime morning = QDateTime::currentDateTimeUtc().addDays(-1);
        addCleanRun(database, morning, QStringLiteral("Fast Bench"));
        addTroubledRun(database, morning.addSecs(3600));
        addCleanRun(database, morning.addSecs(7200), QStringLiteral("Fast Bench"));
    }

    RunHistoryWindow history(path);
    history.resize(1000, 720);
    history.show();
    history.runList()->selectRow(1);
    // The marks are read on a thread of their own and come a moment later.
    QElapsedTimer waited;
    waited.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    } while (history.model()->isReadingStretches() && waited.elapsed() < kMarkWaitMs);
    save(&history, folder, QStringLiteral("history-marks"));
    const QModelIndex outcome = history.model()->index(1, RunHistoryModel::OutcomeColumn);
    QWidget *viewport = history.runList()->viewport();
    const QRect cell = history.runList()->visualRect(outcome);
    QToolTip::showText(viewport->mapToGlobal(cell.center()), outcome.data(Qt::ToolTipRole).toString(), viewport);
    QApplication::processEvents();
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            save(widget, folder, QStringLiteral("history-marks-tooltip"));
    }
    QToolTip::hideText();
    history.close();

    // A machine's page: unplugged from 10 to 19 minutes of run time, but for a
    // state seen alone at 15 and at 17 minutes.
    TavroConnection connection(nullptr);
    connection.sendProgram(longProgram()); // kept, though no machine hears it
    PCRVisualizer page(&connection, nullptr);
    page.resize(1000, 700);
    page.show();
    for (quint32 second = 0; second <= 1800; ++second) {
        const bool unplugged =
            (second > 600 && second < 900) || (second > 900 && second < 1020) || (second > 1020 && second < 1140);
        if (!unplugged)
            emit connection.stateRecieved(machineState(second));
    }
    // No machine answers for the detached connection, so nothing estimates the
    // run's end: the time axis is set to the run as a machine's would be.
    page.plot()->setAxisScale(QwtPlot::xBottom, 0, 2400);
    page.plot()->replot();
    save(&page, folder, QStringLiteral("machine-gap"));
    return 0;
}
