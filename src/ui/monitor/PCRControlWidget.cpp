#include "ui/monitor/PCRControlWidget.h"

#include "run/RunLogging.h"
#include "device/TavroConnection.h"
#include "ui/editors/ProgrammingWidget.h"
#include "ui/editors/ShortProgrammingWidget.h"
#include "library/TavroProgram.h"
#include "library/TextConversion.h"
#include "ui/monitor/PCRVisualizer.h"
#include "ui_PCRControlWidget.h"

#include <QApplication>
#include <QImageReader>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <phonon/MediaObject>
#include <phonon/MediaSource>

using RunStatus::ButtonLook;

namespace {

constexpr char kAlarmSound[] = "qrc:///Resources/alarms.wav";
constexpr char kDataPageName[] = "Data";
constexpr int kFullProgress = 100;

// The three looks of a run button, drawn by the images named after it.
enum class ButtonFace
{
    Normal,
    Greyed,
    Active,
};

QString buttonSheet(const char *image, ButtonFace face)
{
    const QString name = QLatin1String(image);
    switch (face) {
    case ButtonFace::Greyed:
        return QStringLiteral("QToolButton {background-image: url(:/Resources/%1-down.png); border-style: none;}")
            .arg(name);
    case ButtonFace::Active:
        return QStringLiteral("QToolButton {background-image: url(:/Resources/buttons/%1-active.png); "
                              "border-style: none;}")
            .arg(name);
    case ButtonFace::Normal:
        break;
    }
    return QStringLiteral("QToolButton {background-image: url(:/Resources/%1-up.png); border-style: none;} "
                          "QToolButton:pressed{background-image: url(:/Resources/%1-down.png); border-style: none;}")
        .arg(name);
}

// How each look draws and enables the play, pause, stop and reset buttons.
struct LookRow
{
    ButtonLook look;
    ButtonFace faces[4];
    bool enabled[4];
};

constexpr ButtonFace N = ButtonFace::Normal;
constexpr ButtonFace G = ButtonFace::Greyed;
constexpr ButtonFace A = ButtonFace::Active;

constexpr LookRow kLooks[] = {
    {ButtonLook::Paused, {N, A, N, N}, {true, false, true, true}},
    {ButtonLook::Stopped, {G, G, A, N}, {false, false, false, true}},
    {ButtonLook::Finished, {G, G, G, N}, {false, false, false, true}},
    {ButtonLook::Running, {A, N, N, N}, {false, true, true, true}},
    {ButtonLook::Reset, {G, G, G, A}, {false, false, false, false}},
    {ButtonLook::Idle, {N, N, N, N}, {false, false, false, false}},
};

constexpr const char *kButtonImages[4] = {"play", "pause", "stop", "refresh"};

} // namespace

PCRControlWidget::PCRControlWidget(TavroConnection *connection)
    : QWidget(nullptr), m_connection(connection), m_ui(new Ui::PCRControlWidgetLayout)
{
    m_ui->setupUi(this);
    setObjectName(m_connection->machineName());

    // The time fields sit on the window's background rather than on a white box.
    QPalette timePalette = QApplication::palette();
    timePalette.setBrush(QPalette::Base, timePalette.brush(QPalette::Window));
    m_ui->totalTime->setPalette(timePalette);
    m_ui->remainingTime->setPalette(timePalette);

    connect(m_connection, &TavroConnection::stateRecieved, this, &PCRControlWidget::updateStatus);
    connect(m_connection, &TavroConnection::settingsRecieved, this, &PCRControlWidget::updateSettings);
    connect(m_connection, &TavroConnection::resetProgram, this, &PCRControlWidget::setCurrentTab);
    connect(m_ui->playPauseButton, &QToolButton::clicked, this, &PCRControlWidget::play);
    connect(m_ui->resetButton, &QToolButton::pressed, this, &PCRControlWidget::reset);
    connect(m_ui->stopButton, &QToolButton::pressed, this, &PCRControlWidget::stop);
    connect(m_ui->pauseButton, &QToolButton::clicked, this, &PCRControlWidget::pause);
    connect(m_ui->programProgress, &QProgressBar::valueChanged, this, &PCRControlWidget::playAlarm);

    m_ui->playPauseButton->setStyleSheet(buttonSheet(kButtonImages[0], ButtonFace::Normal));
    m_ui->pauseButton->setStyleSheet(buttonSheet(kButtonImages[1], ButtonFace::Normal));
    m_ui->stopButton->setStyleSheet(buttonSheet(kButtonImages[2], ButtonFace::Normal));
    m_ui->resetButton->setStyleSheet(buttonSheet(kButtonImages[3], ButtonFace::Normal));
    // The buttons are drawn by their background pictures, which neither scale nor
    // stop repeating: each is exactly as large as its picture (never below the
    // form's 40 x 40), so that the picture shows whole and once.
    const QSize pictureSize = QImageReader(QStringLiteral(":/Resources/play-up.png")).size();
    for (QToolButton *button : {m_ui->playPauseButton, m_ui->pauseButton, m_ui->stopButton, m_ui->resetButton}) {
        if (pictureSize.isValid())
            button->setFixedSize(pictureSize.expandedTo(button->minimumSize()));
    }
    m_ui->frame1->setStyleSheet(
        QStringLiteral("QFrame#frame1 {border-image: url(:/Resources/tab-bg.png); border-width:4px;}"));
    m_ui->totalTime->setStyleSheet(QStringLiteral("QWidget#totalTime{background-color: transparent; color: white;  "
                                                  "font-family: 'Arial'; font: bold; font-size: 12px}"));
    m_ui->remainingTime->setStyleSheet(QStringLiteral("QWidget#remainingTime{background-color: transparent; color: "
                                                      "white;  font-family: 'Arial'; font: bold; font-size: 12px}"));
    m_ui->programProgress->setStyleSheet(
        QStringLiteral("QWidget{border-image: url(:/Resources/progress-bg.png); border-style:none} "
                       "QProgressBar::chunk{background-image: url(:/Resources/progress.png); margin: 3.5px 2px 3.5px "
                       "2px ; border: 1px solid transparent;}"));
    // The progress picture has rounded ends; repeated along a wide bar it would show
    // a seam every picture's width, so the chunk stretches one whole picture instead.
    setStyleSheet(QStringLiteral("QProgressBar#programProgress::chunk{border-image: url(:/Resources/progress.png) 0 "
                                 "6 0 6 stretch stretch;}"));
    m_ui->displayWidgets->setDocumentMode(true);
    m_ui->programProgress->setFixedHeight(kProgressBarHeight);
    m_ui->totalTime->setFocusPolicy(Qt::NoFocus);
    m_ui->remainingTime->setFocusPolicy(Qt::NoFocus);

    // The panel owns its timer through the object tree.
    m_unplugTimer = new QTimer(this);
    m_unplugTimer->setInterval(kUnplugCheckIntervalMs);
    connect(m_unplugTimer, &QTimer::timeout, this, &PCRControlWidget::unpluggedAlert);
    m_unplugTimer->start();
    m_flags = RunStatus::RunFlags();
}

PCRControlWidget::~PCRControlWidget()
{
    disconnect(m_connection, &TavroConnection::stateRecieved, this, &PCRControlWidget::updateStatus);
}

void PCRControlWidget::addDisplayWidget(QWidget *page)
{
    if (page->objectName() == QLatin1String(kDataPageName)) {
        m_ui->displayWidgets->insertTab(0, page, page->objectName());
        m_ui->displayWidgets->setCurrentIndex(0);
    } else {
        m_ui->displayWidgets->addTab(page, page->objectName());
    }
}

void PCRControlWidget::removeDataPage()
{
    m_ui->displayWidgets->removeTab(0);
}

Phonon::MediaObject *PCRControlWidget::alarmPlayer() const
{
    return m_alarm.data();
}

float PCRControlWidget::lastLidTemp() const
{
    return m_connection->state().lidtemp();
}

void PCRControlWidget::showLook(ButtonLook look)
{
    QToolButton *buttons[4] = {m_ui->playPauseButton, m_ui->pauseButton, m_ui->stopButton, m_ui->resetButton};
    for (const LookRow &row : kLooks) {
        if (row.look != look)
            continue;
        for (int i = 0; i < 4; ++i) {
            buttons[i]->setStyleSheet(buttonSheet(kButtonImages[i], row.faces[i]));
            buttons[i]->setEnabled(row.enabled[i]);
        }
        return;
    }
}

void PCRControlWidget::showLoadingTexts()
{
    m_ui->stepDetails->setText(QLatin1String(RunStatus::kLoadingText));
    m_ui->status->setText(QLatin1String(RunStatus::kLoadingStatus));
}

void PCRControlWidget::apply(const RunStatus::PanelEffects &effects)
{
    if (effects.loading)
        showLoadingTexts();
    // A reset sent here comes back at once as the connection's resetProgram, which
    // restarts the plot and brings this page to the front.
    for (Status status : effects.sends)
        m_connection->setState(status);
    if (effects.look != ButtonLook::Unchanged)
        showLook(effects.look);
}

void PCRControlWidget::play()
{
    RunStatus::PanelEffects effects;
    RunStatus::play(m_flags, lastLidTemp(), effects);
    apply(effects);
}

void PCRControlWidget::pause()
{
    RunStatus::PanelEffects effects;
    RunStatus::pause(m_flags, effects);
    apply(effects);
}

void PCRControlWidget::stop()
{
    RunStatus::PanelEffects effects;
    RunStatus::stop(m_flags, effects);
    apply(effects);
}

void PCRControlWidget::reset()
{
    RunStatus::PanelEffects effects;
    RunStatus::reset(m_flags, effects);
    apply(effects);
}

void PCRControlWidget::loadingAlert()
{
    RunStatus::PanelEffects effects;
    RunStatus::loadingAlert(m_flags, effects);
    apply(effects);
}

void PCRControlWidget::setCurrentTab()
{
    loadingAlert();
    // The page sits in a tab widget's page stack when it is one of the main window's tabs.
    QWidget *page = parentWidget();
    QWidget *stack = page ? page->parentWidget() : nullptr;
    if (stack && stack->inherits("QStackedWidget")) {
        if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()))
            tabs->setCurrentWidget(page);
    }
    loadingAlert();
}

void PCRControlWidget::updateSettings(const MachineSettings &settings)
{
    setObjectName(TextConversion::fromMessageText(settings.machinename()));
}

void PCRControlWidget::unpluggedAlert()
{
    if (m_elapsedSeconds != m_lastSeenElapsed) {
        m_lastSeenElapsed = m_elapsedSeconds;
        m_staleTicks = 0;
        return;
    }
    if (m_ui->status->text() != QLatin1String(RunStatus::kLoadingStatus) || m_staleTicks >= kLoadingStaleTicks) {
        m_ui->status->setText(QLatin1String(RunStatus::kUnpluggedStatus));
        showLook(ButtonLook::Idle);
    }
    ++m_staleTicks;
}

void PCRControlWidget::playAlarm(int value)
{
    if (value > 0 && value < kFullProgress) {
        if (m_flags.alarmArmed)
            emit rescalePlot();
        else
            m_flags.alarmArmed = true;
        return;
    }
    if (value != kFullProgress || !m_flags.alarmArmed)
        return;

    qCDebug(lcMonitor) << "ALARM";
    setCurrentTab();
    // An alarm that never got to play (no sound backend) gives way to the new one.
    if (m_alarm)
        m_alarm->deleteLater();
    // The player belongs to the panel and goes as soon as it has played or failed.
    Phonon::MediaObject *player =
        Phonon::createPlayer(Phonon::NoCategory, Phonon::MediaSource(QUrl(QLatin1String(kAlarmSound))));
    player->setParent(this);
    connect(player, &Phonon::MediaObject::finished, player, &QObject::deleteLater);
    connect(player, &Phonon::MediaObject::stateChanged, player, [player](Phonon::State state) {
        if (state == Phonon::ErrorState)
            player->deleteLater();
    });
    m_alarm = player;
    player->play();
    m_flags.alarmArmed = false;
}

QString PCRControlWidget::showStep(const PCRState &state)
{
    auto *page = qobject_cast<PCRVisualizer *>(parentWidget());
    ProgrammingWidget *editor = page ? page->programmingWidget() : nullptr;
    if (!editor || !page->plotStarted()) {
        loadingAlert();
        return QString();
    }

    QString step;
    switch (editor->protocolType()) {
    case ProgrammingWidget::LinearRampProtocol:
        step = QLatin1String(RunStatus::kLinearRampLabel);
        m_ui->stepDetails->setText(RunStatus::rampStepText(step, state.steptimeinsec()));
        break;
    case ProgrammingWidget::HeatBlockProtocol:
        step = QLatin1String(RunStatus::kHeatBlockLabel);
        m_ui->stepDetails->setText(RunStatus::rampStepText(step, state.steptimeinsec()));
        break;
    case ProgrammingWidget::PcrProtocol: {
        step = RunStatus::pcrStepLabel(state.step(), state.steptimeinsec());
        const ShortPCRProtocol form = editor->pcrForm()->protocol();
        const QString cycle = RunStatus::cycleText(step, state.cycle(), form.cyclenumber());
        m_flags.awaitingInitialTemp =
            RunStatus::isAwaitingInitialTemp(step, state.blocktemp(), form.initializationtemp());
        m_ui->stepDetails->setText(step + cycle);
        break;
    }
    default:
        qCDebug(lcMonitor) << "ERROR STEP NAME";
        break;
    }
    return step;
}

void PCRControlWidget::updateStatus(const PCRState &state)
{
    const QTime remaining = m_connection->remainingTime(state);
    const quint32 remainingSeconds = RunStatus::secondsOfDay(remaining);
    m_ui->totalTime->setTime(RunStatus::clockTime(state.timeinsec()));
    m_ui->remainingTime->setTime(remaining);
    m_totalSeconds = state.timeinsec() + remainingSeconds;
    m_elapsedSeconds = state.timeinsec();
    m_ui->programProgress->setValue(RunStatus::progressPercent(state.timeinsec(), remainingSeconds));

    emit sendTemp(RunStatus::sampleTemperatureText(state.blocktemp()), RunStatus::lidTemperatureText(state.lidtemp()));

    RunStatus::StatusInput input;
    input.stepLabel = showStep(state);
    input.loading = m_ui->stepDetails->text() == QLatin1String(RunStatus::kLoadingText);
    input.status = state.status();
    input.error = state.error();
    input.lidTemp = lastLidTemp();

    m_ui->programName->setText(QStringLiteral("Protocol: ") + m_connection->program().name());

    const RunStatus::StatusOutcome outcome = RunStatus::composeStatus(input, m_flags);
    apply(outcome.effects);
    m_ui->status->setText(outcome.statusLine);
}
