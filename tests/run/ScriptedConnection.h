// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "monitor/ScriptedMachine.h"

#include "device/TavroConnection.h"
#include "protocol/TavroProgram.h"
#include "run/MachineRun.h"

#include <memory>

// A connection to a scripted machine that holds a protocol; the test feeds it
// state reports as the machine would send them and reads back what was sent.
struct ScriptedConnection
{
    explicit ScriptedConnection(const TavroProgram &program = TavroProgram::defaultProgram(),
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
        if (!run->plotStarted())
            feed(state);
        feed(state);
    }

    std::unique_ptr<TavroConnection> connection;
    // The run watching the connection, set by the fixture that makes it.
    MachineRun *run = nullptr;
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

inline TavroProgram linearRamp(const char *name = "Ramp")
{
    ShortLinearRampProtocol ramp;
    ramp.set_protocolname(name);
    ramp.set_starttemp(70.0f);
    ramp.set_finaltemp(40.0f);
    ramp.set_time(600);
    return TavroProgram::fromShortRamp(ramp);
}

// The run states the program sent to the machine, in order.
inline QList<int> sentStates()
{
    QList<int> states;
    for (Status status : ScriptedMachine::sentStates())
        states.append(status);
    return states;
}
