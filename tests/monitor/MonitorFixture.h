#pragma once

#include "ScriptedMachine.h"

#include "device/TavroConnection.h"
#include "library/TavroProgram.h"
#include "ui/monitor/PCRControlWidget.h"
#include "ui/monitor/PCRVisualizer.h"

#include <QLabel>
#include <QToolButton>
#include <memory>

// One monitoring page on a connection to a scripted machine that holds a
// protocol; the test feeds it state reports as the machine would send them.
struct MonitorFixture
{
    explicit MonitorFixture(const TavroProgram &program = TavroProgram::defaultProgram(),
                            const QString &name = QStringLiteral("Bench A"))
    {
        connection.reset(new TavroConnection(ScriptedMachine::open()));
        MachineSettings settings;
        settings.set_machinename(name.toStdString());
        settings.set_firmwaremajorversion(1);
        settings.set_firmwareminorversion(10);
        ScriptedMachine::say(MACHINE_SETTINGS, settings);
        ScriptedMachine::say(PCR_PROTOCOL, program.protocol());
        connection->poll();
        page.reset(new PCRVisualizer(connection.get(), nullptr));
        panel = page->controlWidget();
        ScriptedMachine::clearWritten();
    }

    ~MonitorFixture()
    {
        page.reset();
        connection.reset();
    }

    void feed(const PCRState &state)
    {
        ScriptedMachine::say(CURRENT_STATE, state);
        connection->poll();
    }

    // Feeds a state and then the same again, so that the second is shown as a
    // plotted state rather than as the loading look.
    void feedPlotted(const PCRState &state)
    {
        if (!page->plotStarted())
            feed(state);
        feed(state);
    }

    QString text(const char *label) const { return panel->findChild<QLabel *>(QLatin1String(label))->text(); }
    QString status() const { return text("status"); }
    QString stepDetails() const { return text("stepDetails"); }

    // Which of play, pause, stop and reset are enabled, as "1010".
    QString enabledButtons() const
    {
        QString bits;
        for (const char *name : {"playPauseButton", "pauseButton", "stopButton", "resetButton"})
            bits += panel->findChild<QToolButton *>(QLatin1String(name))->isEnabled() ? '1' : '0';
        return bits;
    }

    std::unique_ptr<TavroConnection> connection;
    std::unique_ptr<PCRVisualizer> page;
    PCRControlWidget *panel = nullptr;
};

inline PCRState makeState(quint32 step, quint32 cycle, quint32 timeInSec, quint32 stepTimeInSec, float block, float lid,
                          Status status = RUNNING, Error error = NO_ERROR)
{
    PCRState state;
    state.set_step(step);
    state.set_cycle(cycle);
    state.set_timeinsec(timeInSec);
    state.set_steptimeinsec(stepTimeInSec);
    state.set_blocktemp(block);
    state.set_lidtemp(lid);
    state.set_probetemp(block - 0.5f);
    state.set_powervoltage(12.0f);
    state.set_status(status);
    state.set_error(error);
    return state;
}

// A heat block at 50 °C held for the given seconds: at its second step the time
// left is exactly the step's time less the time spent in it.
inline TavroProgram heatBlock(quint32 seconds, float target = 50.0f)
{
    ShortLinearRampProtocol shortProtocol;
    shortProtocol.set_protocolname("Hold");
    shortProtocol.set_starttemp(target);
    shortProtocol.set_finaltemp(target);
    shortProtocol.set_time(seconds);
    return TavroProgram::fromShortRamp(shortProtocol);
}
