// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/monitor/PCRVisualizer.h"

#include "device/TavroConnection.h"
#include "run/MachineRun.h"
#include "run/RunStatus.h"
#include "ui/common/PlotLook.h"
#include "ui/editors/ProgrammingWidget.h"
#include "ui/monitor/MachineSettingsWidget.h"
#include "ui/monitor/MonitorLogging.h"
#include "ui/monitor/PCRControlWidget.h"
#include "ui/monitor/RunCurve.h"
#include "ui/monitor/RunEnvelopeData.h"
#include "ui_PCRVisualizer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

namespace {

constexpr char kDataPageName[] = "Data";
constexpr char kProtocolPageName[] = "Protocol";
constexpr char kSettingsPageName[] = "Settings";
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

PCRVisualizer::PCRVisualizer(TavroConnection *connection, QWidget *parent) : QWidget(parent)
{
    // The page owns the run; the panel and the plot only render it.
    m_run = new MachineRun(connection, this);
    m_panel = new PCRControlWidget(m_run);
    buildDataPage();
    addProgrammingWidget(connection);
    setWindowTitle(m_run->machineName());

    connect(m_run, &MachineRun::machineNameChanged, this, &QWidget::setWindowTitle);
    connect(m_run, &MachineRun::sharesNameWithTwinChanged, m_settings, &MachineSettingsWidget::showTwinNameNotice);
    connect(m_run, &MachineRun::learnedRatesChanged, m_settings,
            [this] { m_settings->showLearnedRates(m_run->learnedRates()); });
    connect(m_settings, &MachineSettingsWidget::forgetRatesRequested, m_run, &MachineRun::forgetLearnedRates);
    connect(m_run, &MachineRun::temperatureTextsChanged, this, &PCRVisualizer::setTemp);
    connect(m_run, &MachineRun::timeAxisChanged, this, &PCRVisualizer::setTimeAxis);
    connect(m_run, &MachineRun::seriesAppended, this, &PCRVisualizer::redraw);
    connect(m_run, &MachineRun::seriesReset, this, &PCRVisualizer::replaceDataPage);
    connect(connection, &TavroConnection::programRecieved, this,
            qOverload<const TavroProgram &, bool>(&PCRVisualizer::programUpdated));

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_panel);
}

PCRVisualizer::~PCRVisualizer()
{
    // The panel holds the pages in its tabs; they go before the run whose series
    // the curve reads.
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
    // A hot lid's caution takes a second line: room for it from the start, so
    // that it is never cut off and the plot keeps its height when the lid heats.
    QLabel *lid = m_dataUi->rem;
    const QString shown = lid->text();
    lid->setText(RunStatus::lidTemperatureText(RunStatus::kLidCautionTemperature + 1.0f));
    lid->ensurePolished();
    m_dataUi->frame7->ensurePolished();
    const int frameBorders = 2 * m_dataUi->frame7->frameWidth();
    m_dataUi->frame7->setMinimumHeight(
        qMax(m_dataUi->frame7->minimumHeight(), lid->sizeHint().height() + frameBorders));
    lid->setText(shown);

    QwtPlot *plot = m_dataUi->macroPlot;
    PlotLook::apply(plot, tr("Sample temperature"));
    plot->setAxisTitle(QwtPlot::xBottom, tr("Time (hh:mm:ss)"));
    plot->setAxisTitle(QwtPlot::yLeft, tr("Temp. °C"));
    plot->setAxisScale(QwtPlot::yLeft, kMinimumTemperature, kMaximumTemperature);

    // The plot owns its curve, and the curve the view of the series.
    m_curve = new RunCurve;
    m_curve->setTitle(QString());
    m_curve->setPen(QPen(QColor(255, 0, 0), 0.0, Qt::SolidLine));
    m_curve->setStyle(QwtPlotCurve::Lines);
    m_curve->setRenderHint(QwtPlotItem::RenderAntialiased);
    m_curve->setZ(0);
    m_curve->setData(new RunEnvelopeData(m_run->envelope()));
    m_curve->attach(plot);

    m_dataPage->installEventFilter(this);
    m_panel->addDisplayWidget(m_dataPage);
}

void PCRVisualizer::setTimeAxis(double end)
{
    plot()->setAxisScale(QwtPlot::xBottom, 0.0, end);
    // Rare enough to settle at once, even on a hidden page.
    plot()->updateAxes();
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

void PCRVisualizer::replaceDataPage()
{
    m_panel->removeDataPage();
    QWidget *discarded = m_dataPage;
    buildDataPage();
    // The restart may come from within the handling of a state that this page's
    // plot is still drawing.
    discarded->deleteLater();
}

void PCRVisualizer::setTemp(const QString &sampleText, const QString &lidText)
{
    m_sampleText = sampleText;
    m_lidText = lidText;
    m_temperaturesStale = true;
    if (m_dataPage->isVisible())
        showTemperatures();
}

void PCRVisualizer::showTemperatures()
{
    if (!m_dataUi || !m_temperaturesStale)
        return;
    m_temperaturesStale = false;
    m_dataUi->total->setText(m_sampleText);
    m_dataUi->rem->setText(m_lidText);
}

void PCRVisualizer::redraw()
{
    if (!m_dataPage->isVisible()) {
        // Laying out the axes and drawing costs far more than the state itself;
        // sixteen machines' pages would spend a core on what nobody sees. A
        // picture taken of the hidden page (grab) still draws the curve afresh.
        m_plotStale = true;
        if (auto *canvas = qobject_cast<QwtPlotCanvas *>(plot()->canvas()))
            canvas->invalidateBackingStore();
        return;
    }
    m_plotStale = false;
    plot()->replot();
}

bool PCRVisualizer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_dataPage && event->type() == QEvent::Show) {
        showTemperatures();
        if (m_plotStale)
            redraw();
    }
    return QWidget::eventFilter(watched, event);
}

bool PCRVisualizer::writeDataFile(const QString &fileName) const
{
    return m_run->writeDataFile(fileName);
}
