#pragma once

#include "library/PcrMessages.h"
#include "library/TavroProgram.h"
#include "run/RunSeries.h"

#include <QScopedPointer>
#include <QTime>
#include <QWidget>

#include <functional>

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
// "Protocol" and its identity on "Settings". It keeps the run's values since the
// plot last started and writes them to a data log on request.
class PCRVisualizer : public QWidget
{
    Q_OBJECT

public:
    // The run time of no state yet.
    static constexpr quint32 kNoRunTime = 0xFFFFFFFFu;
    // The time axis starts this much short of the run's estimated end.
    static constexpr int kInitialAxisShortfall = 20;
    static constexpr double kMinimumTemperature = 20.0;
    static constexpr double kMaximumTemperature = 100.0;

    PCRVisualizer(TavroConnection *connection, QWidget *parent);
    ~PCRVisualizer() override;

    // Writes the data log of the run; false when the file could not be written.
    bool writeDataFile(const QString &fileName) const;

    // The index of this page among the main window's tabs, set by the window.
    int tabIndex() const { return m_tabIndex; }
    void setTabIndex(int index) { m_tabIndex = index; }

    bool plotStarted() const { return m_plotStarted; }
    quint32 lastRunTime() const { return m_lastRunTime; }
    ProgrammingWidget *programmingWidget() const { return m_editor; }
    MachineSettingsWidget *settingsWidget() const { return m_settings; }
    PCRControlWidget *controlWidget() const { return m_panel; }
    const RunSeries &series() const { return m_series; }
    QWidget *dataPage() const { return m_dataPage; }
    QwtPlot *plot() const;
    RunCurve *curve() const { return m_curve; }

    // Where the plot reads the local time of day of each state (the system clock
    // unless replaced, as tests do).
    void setTimeOfDaySource(std::function<QTime()> source);

public slots:
    void plotPCRData(const PCRState &state);
    void settingsUpdated(const MachineSettings &settings);
    void programUpdated(const TavroProgram &program, bool fromMachine);
    void programUpdated(const TavroProgram &program);
    void resetPlot();
    void connectPlot();
    void rescalePlot();
    void setTemp(const QString &sampleText, const QString &lidText);

private:
    void addProgrammingWidget(TavroConnection *connection);
    void buildDataPage();
    void setTimeAxis(qint64 end);

    TavroConnection *m_connection;
    PCRControlWidget *m_panel = nullptr;
    ProgrammingWidget *m_editor = nullptr;
    MachineSettingsWidget *m_settings = nullptr;
    QWidget *m_dataPage = nullptr;
    QScopedPointer<Ui::DataPlotsForm> m_dataUi;
    RunCurve *m_curve = nullptr;
    RunSeries m_series;
    bool m_plotStarted = false;
    quint32 m_lastRunTime = kNoRunTime;
    int m_tabIndex = 0;
    std::function<QTime()> m_timeOfDay = &QTime::currentTime;
};
