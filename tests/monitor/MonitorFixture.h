// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "run/ScriptedConnection.h"

#include "ui/monitor/PCRControlWidget.h"
#include "ui/monitor/PCRVisualizer.h"

#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <memory>

// One monitoring page on a connection to a scripted machine that holds a
// protocol; the test feeds it state reports as the machine would send them.
struct MonitorFixture : ScriptedConnection
{
    explicit MonitorFixture(const TavroProgram &program = TavroProgram::defaultProgram(),
                            const QString &name = QStringLiteral("Bench A"))
        : ScriptedConnection(program, name)
    {
        page.reset(new PCRVisualizer(connection.get(), nullptr));
        panel = page->controlWidget();
        run = page->run();
        // The page's tick of the unplug check is fired by the tests.
        run->unplugTimer()->stop();
        ScriptedMachine::clearWritten();
    }

    ~MonitorFixture() { page.reset(); }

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

    std::unique_ptr<PCRVisualizer> page;
    PCRControlWidget *panel = nullptr;
};
