#include "ui/monitor/PCRVisualizer.h"

#include "run/RunLogging.h"
#include "device/TavroConnection.h"
#include "ui/editors/ProgrammingWidget.h"
#include "library/TextConversion.h"
#include "ui/monitor/MachineSettingsWidget.h"
#include "ui/monitor/PCRControlWidget.h"
#include "ui/monitor/RunCurve.h"
#include "ui/monitor/RunSeriesData.h"
#include "ui/monitor/TimeScaleDraw.h"
#include "ui_PCRVisualizer.h"

#include <QFile>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTabWidget>
#include <qwt_plot.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

namespace {

constexpr char kDataPageName[] = "Data";
constexpr char kProtocolPageName[] = "Protocol";
constexpr char kSettingsPageName[] = "Settings";
constexpr int kAxisFontPixelSize = 12;
// The time axis labels sit centred below their ticks.
constexpr Qt::Alignment kTimeLabelAlignment = Qt::AlignHCenter | Qt::AlignBottom | Qt::AlignVCenter;
// The settings page's style rules are kept apart by this many blanks.
constexpr int kSettingsRuleGap = 28;

QString settingsStyleSheet()
{
    const QStringList rules = {
        QStringLiteral("QFrame#frame5{border-image: url(:/Resources/inner-tabs-bg.png)}"),
        QStringLiteral("QGroupBox{ border: 2px solid #4e8bde;color: white;  font-family: 'Arial'; font: bold; "
                       "font-size: 12px;  margin-top: 8px;}"),
        QStringLiteral("QGroupBox::title {subcontrol-origin: margin; subcontrol-position: top center; }"),
        QStringLiteral("QPushButton#updateButton{background-image: url(:/Resources/update-up.png); border-style:none}"),
        QStringLiteral("QPushButton#updateButton:pressed {background-image: url(:/Resources/update-down.png); "
                       "border-style:none}"),
    };
    return rules.join(QString(kSettingsRuleGap, QLatin1Char(' ')));
}

} // namespace

PCRVisualizer::PCRVisualizer(TavroConnection *connection, QWidget *parent) : QWidget(parent), m_connection(connection)
{
    // The panel connects to the connection's states first, so that for every state
    // the status display has set the run's total time before the plot reads it.
    m_panel = new PCRControlWidget(connection);
    buildDataPage();
    addProgrammingWidget(connection);
    settingsUpdated(connection->machineSettings());

    connect(m_connection, &TavroConnection::stateRecieved, this, &PCRVisualizer::plotPCRData);
    connect(m_connection, &TavroConnection::settingsRecieved, this, &PCRVisualizer::settingsUpdated);
    connect(m_connection, &TavroConnection::resetProgram, this, &PCRVisualizer::resetPlot);
    connect(m_connection, &TavroConnection::programRecieved, this,
            qOverload<const TavroProgram &, bool>(&PCRVisualizer::programUpdated));
    connect(m_panel, &PCRControlWidget::rescalePlot, this, &PCRVisualizer::rescalePlot);
    connect(m_panel, &PCRControlWidget::sendTemp, this, &PCRVisualizer::setTemp);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_panel);

    m_plotStarted = false;
    m_lastRunTime = kNoRunTime;
    m_tabIndex = 0;
}

PCRVisualizer::~PCRVisualizer()
{
    // The panel holds the pages in its tabs; it goes before the series the curve reads.
    m_dataUi.reset();
    delete m_editor;
    delete m_panel;
}

QwtPlot *PCRVisualizer::plot() const
{
    return m_dataUi ? m_dataUi->macroPlot : nullptr;
}

void PCRVisualizer::addProgrammingWidget(TavroConnection *connection)
{
    qCDebug(lcMonitor) << "PCRVisualizer::addProgrammingWidget";
    m_editor = new ProgrammingWidget(this);
    m_editor->setObjectName(QLatin1String(kProtocolPageName));
    m_editor->setEditable(false);
    m_editor->loadProgram(connection->program());

    m_settings = new MachineSettingsWidget(connection);
    m_settings->setObjectName(QLatin1String(kSettingsPageName));

    m_editor->setStyleSheet(QStringLiteral("QFrame#frame4{border-image: url(:/Resources/inner-tabs-bg.png)}"));
    m_settings->setStyleSheet(settingsStyleSheet());
    m_panel->addDisplayWidget(m_editor);
    m_panel->addDisplayWidget(m_settings);
}

void PCRVisualizer::buildDataPage()
{
    // The panel's tabs own the page once it is added.
    m_dataPage = new QWidget;
    m_dataPage->setObjectName(QLatin1String(kDataPageName));
    m_dataUi.reset(new Ui::DataPlotsForm);
    m_dataUi->setupUi(m_dataPage);
    m_dataPage->setContentsMargins(0, 0, 0, 0);

    m_dataUi->frame7->setStyleSheet(QStringLiteral("QFrame#frame7 {border: 2px solid #4e8bde;}"));
    m_dataUi->frame3->setStyleSheet(
        QStringLiteral("QFrame#frame3 {border-image: url(:/Resources/inner-tabs-bg.png);}"));
    m_dataUi->rem->setStyleSheet(QStringLiteral(" QLabel#rem{font-size:13px}"));
    m_dataUi->total->setStyleSheet(QStringLiteral("QLabel#total{font-size:13px}"));

    QwtPlot *plot = m_dataUi->macroPlot;
    QwtText title(QStringLiteral("Sample temperature"));
    title.setColor(Qt::white);
    plot->setTitle(title);
    plot->setCanvasBackground(QBrush(Qt::white));

    plot->setAxisTitle(QwtPlot::xBottom, QStringLiteral("Time (hh:mm:ss)"));
    plot->setAxisScaleDraw(QwtPlot::xBottom, new TimeScaleDraw(QTime(0, 0)));
    plot->setAxisLabelAlignment(QwtPlot::xBottom, kTimeLabelAlignment);

    plot->setAxisTitle(QwtPlot::yLeft, QString::fromLatin1("Temp. \xB0"
                                                           "C"));
    plot->setAxisScale(QwtPlot::yLeft, kMinimumTemperature, kMaximumTemperature);

    QFont axisFont(QStringLiteral("Arial"));
    axisFont.setPixelSize(kAxisFontPixelSize);
    QPalette axisPalette = plot->axisWidget(QwtPlot::xBottom)->palette();
    axisPalette.setColor(QPalette::WindowText, Qt::white);
    axisPalette.setColor(QPalette::Text, Qt::white);
    for (int axis : {int(QwtPlot::xBottom), int(QwtPlot::yLeft)}) {
        plot->axisWidget(axis)->setFont(axisFont);
        plot->axisWidget(axis)->setPalette(axisPalette);
    }

    // The plot owns its curve, and the curve the view of the series.
    m_curve = new RunCurve;
    m_curve->setTitle(QString());
    m_curve->setPen(QPen(QColor(255, 0, 0), 0.0, Qt::SolidLine));
    m_curve->setStyle(QwtPlotCurve::Lines);
    m_curve->setRenderHint(QwtPlotItem::RenderAntialiased);
    m_curve->setZ(0);
    m_curve->setData(new RunSeriesData(m_series));
    m_curve->attach(plot);

    m_panel->addDisplayWidget(m_dataPage);
}

void PCRVisualizer::setTimeAxis(qint64 end)
{
    plot()->setAxisScale(QwtPlot::xBottom, 0.0, double(end));
}

void PCRVisualizer::setTimeOfDaySource(std::function<QTime()> source)
{
    m_timeOfDay = source ? std::move(source) : std::function<QTime()>(&QTime::currentTime);
}

void PCRVisualizer::plotPCRData(const PCRState &state)
{
    const quint32 runTime = state.timeinsec();
    if (m_lastRunTime == kNoRunTime) {
        m_lastRunTime = runTime;
    } else if (m_lastRunTime > runTime) {
        // The run time went back: a new run began, which must not mix with the last.
        resetPlot();
    } else if (m_lastRunTime < runTime) {
        m_lastRunTime = runTime;
    }

    const double clockTime = m_timeOfDay().msecsSinceStartOfDay() / 1000.0;
    m_series.append(clockTime, runTime, state.blocktemp(), state.lidtemp(), state.probetemp());

    if (!m_plotStarted) {
        qCDebug(lcMonitor) << "NEW VALUE";
        // The first state after (re)connecting may be stale; it only starts the plot.
        m_series.clear();
        m_plotStarted = true;
        setTimeAxis(qint64(qint32(m_panel->totalSeconds())) - kInitialAxisShortfall);
    }
    plot()->replot();
}

void PCRVisualizer::settingsUpdated(const MachineSettings &settings)
{
    const QString name = TextConversion::fromMessageText(settings.machinename());
    QWidget *stack = parentWidget();
    if (stack && stack->inherits("QStackedWidget") && m_tabIndex > 0) {
        if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()))
            tabs->setTabText(m_tabIndex, name);
    }
    setWindowTitle(name);
}

void PCRVisualizer::programUpdated(const TavroProgram &program, bool fromMachine)
{
    Q_UNUSED(fromMachine)
    programUpdated(program);
}

void PCRVisualizer::programUpdated(const TavroProgram &program)
{
    m_editor->loadProgram(program);
}

void PCRVisualizer::resetPlot()
{
    disconnect(m_connection, &TavroConnection::stateRecieved, this, &PCRVisualizer::plotPCRData);
    m_series.clear();
    m_curve->setSamples(QVector<QPointF>());
    plot()->replot();

    m_panel->removeDataPage();
    QWidget *discarded = m_dataPage;
    connectPlot();
    m_lastRunTime = kNoRunTime;
    buildDataPage();
    // The restart may come from within this page's own handling of a state.
    discarded->deleteLater();
}

void PCRVisualizer::connectPlot()
{
    // Connected once only: a second connection would plot every state twice.
    connect(m_connection, &TavroConnection::stateRecieved, this, &PCRVisualizer::plotPCRData, Qt::UniqueConnection);
    m_plotStarted = false;
}

void PCRVisualizer::rescalePlot()
{
    setTimeAxis(qint32(m_panel->totalSeconds()));
}

void PCRVisualizer::setTemp(const QString &sampleText, const QString &lidText)
{
    if (!m_dataUi)
        return;
    m_dataUi->total->setText(sampleText);
    m_dataUi->rem->setText(lidText);
}

bool PCRVisualizer::writeDataFile(const QString &fileName) const
{
    if (fileName.isEmpty())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcMonitor).noquote() << "Cannot write the data log" << fileName << ":" << file.errorString();
        return false;
    }
    const bool written = m_series.writeDataLog(file) && file.flush();
    if (!written)
        qCWarning(lcMonitor).noquote() << "Cannot write the data log" << fileName << ":" << file.errorString();
    file.close();
    return written;
}
