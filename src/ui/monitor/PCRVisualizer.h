// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/TavroProgram.h"

#include <QScopedPointer>
#include <QWidget>

class MachineRun;
class MachineSettingsWidget;
class PCRControlWidget;
class ProgrammingWidget;
class QwtPlot;
class RunCurve;
class TavroConnection;

namespace Ui {
class DataPlotsForm;
}

// The monitoring page of one machine: the run control panel with its tabs, the
// block temperature plot of the run on "Data", the machine's protocol on
// "Protocol" and its identity on "Settings". The page makes the machine's run
// model and renders it; the main window shows the page when the run asks for it.
class PCRVisualizer : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kMinimumTemperature = 20.0;
    static constexpr double kMaximumTemperature = 100.0;

    PCRVisualizer(TavroConnection *connection, QWidget *parent);
    ~PCRVisualizer() override;

    // Writes the data log of the run; false when the file could not be written.
    bool writeDataFile(const QString &fileName) const;

    // The index of this page among the main window's tabs, set by the window.
    int tabIndex() const { return m_tabIndex; }
    void setTabIndex(int index) { m_tabIndex = index; }

    MachineRun *run() const { return m_run; }
    ProgrammingWidget *programmingWidget() const { return m_editor; }
    MachineSettingsWidget *settingsWidget() const { return m_settings; }
    PCRControlWidget *controlWidget() const { return m_panel; }
    QWidget *dataPage() const { return m_dataPage; }
    QwtPlot *plot() const;
    RunCurve *curve() const { return m_curve; }

public slots:
    void programUpdated(const TavroProgram &program, bool fromMachine);
    void programUpdated(const TavroProgram &program);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addProgrammingWidget(TavroConnection *connection);
    void buildDataPage();
    void replaceDataPage();
    void setTimeAxis(double end);
    void setTemp(const QString &sampleText, const QString &lidText);
    void redraw();
    void showTemperatures();

    MachineRun *m_run = nullptr;
    PCRControlWidget *m_panel = nullptr;
    ProgrammingWidget *m_editor = nullptr;
    MachineSettingsWidget *m_settings = nullptr;
    QWidget *m_dataPage = nullptr;
    QScopedPointer<Ui::DataPlotsForm> m_dataUi;
    RunCurve *m_curve = nullptr;
    int m_tabIndex = 0;
    // A hidden "Data" page draws nothing; it catches up when shown.
    bool m_plotStale = false;
    bool m_temperaturesStale = false;
    QString m_sampleText;
    QString m_lidText;
};
