// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/PcrMessages.h"
#include "record/LearnedRates.h"

#include <QScopedPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class TavroConnection;

namespace Ui {
class MachineSettingsWidgetLayout;
}

// The "Settings" page of a machine: its product line, serial number and firmware
// version, and its name, which the user may change; the ramp rates learned of
// it, which the user may make it forget. The page always shows what
// the machine last reported; a new name shows once the machine has taken it.
class MachineSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MachineSettingsWidget(TavroConnection *connection);
    ~MachineSettingsWidget() override;

    // The product line above the machine's serial number and firmware.
    static QString productLine();

public slots:
    void setSettings(const MachineSettings &settings);
    void sendSettings();
    // Asks the user to rename this machine while a machine with the same serial
    // number holds the same name (the two cannot be told apart then); hides the
    // request once they differ.
    void showTwinNameNotice(bool shown);
    // What is learned of the machine's ramps; Forget is offered while anything is.
    void showLearnedRates(const LearnedRates &rates);

signals:
    // The user pressed Forget: back to the default rates.
    void forgetRatesRequested();

private:
    TavroConnection *m_connection;
    QLabel *m_twinNameNotice = nullptr;
    QLabel *m_learnedRates = nullptr;
    QPushButton *m_forgetRates = nullptr;
    QScopedPointer<Ui::MachineSettingsWidgetLayout> m_ui;
};
