// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/monitor/PCRControlWidget.h"

#include "run/MachineRun.h"
#include "ui/common/TabArrows.h"
#include "ui_PCRControlWidget.h"

#include <QRegularExpression>

#include <QApplication>
#include <QImageReader>
#include <QTabWidget>
#include <QUrl>
#include <phonon/MediaObject>
#include <phonon/MediaSource>

using RunStatus::ButtonLook;

namespace {

constexpr char kAlarmSound[] = "qrc:///Resources/alarms.wav";
constexpr char kDataPageName[] = "Data";
// The pages are known by their object names; their tabs show the names in the
// user's language.
constexpr const char *kPageTitles[] = {
    QT_TRANSLATE_NOOP("PCRControlWidget", "Data"),
    QT_TRANSLATE_NOOP("PCRControlWidget", "Protocol"),
    QT_TRANSLATE_NOOP("PCRControlWidget", "Settings"),
};

QString pageTitle(const QWidget *page)
{
    const QByteArray name = page->objectName().toUtf8();
    for (const char *title : kPageTitles) {
        if (name == title)
            return QCoreApplication::translate("PCRControlWidget", title);
    }
    return page->objectName();
}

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

// The status line's colours on the panel's dark frame, both well above 4.5:1
// against it: red while the machine reports a fault, amber while the line tells
// of a loss of power earlier in the run.
constexpr char kFaultStatusSheet[] = "QLabel#status {color: #ff6161;}";
constexpr char kNoticeStatusSheet[] = "QLabel#status {color: #ffc266;}";

} // namespace

PCRControlWidget::PCRControlWidget(MachineRun *run) : QWidget(nullptr), m_run(run), m_ui(new Ui::PCRControlWidgetLayout)
{
    m_ui->setupUi(this);
    setObjectName(m_run->machineName());
    // The protocol's name comes from a file or a machine: it is shown as typed,
    // never read as markup. The status line holds no markup either.
    m_ui->programName->setTextFormat(Qt::PlainText);
    m_ui->status->setTextFormat(Qt::PlainText);
    // A fault's advice with a note of a loss of power can outgrow the window:
    // it wraps rather than widen the window.
    m_ui->status->setWordWrap(true);

    // The time fields sit on the window's background rather than on a white box.
    QPalette timePalette = QApplication::palette();
    timePalette.setBrush(QPalette::Base, timePalette.brush(QPalette::Window));
    m_ui->totalTime->setPalette(timePalette);
    m_ui->remainingTime->setPalette(timePalette);

    connect(m_ui->playPauseButton, &QToolButton::clicked, m_run, &MachineRun::play);
    connect(m_ui->resetButton, &QToolButton::pressed, m_run, &MachineRun::reset);
    connect(m_ui->stopButton, &QToolButton::pressed, m_run, &MachineRun::stop);
    connect(m_ui->pauseButton, &QToolButton::clicked, m_run, &MachineRun::pause);

    connect(m_run, &MachineRun::machineNameChanged, this, &QObject::setObjectName);
    connect(m_run, &MachineRun::programTextChanged, m_ui->programName, &QLabel::setText);
    connect(m_run, &MachineRun::statusTextChanged, this, &PCRControlWidget::showStatus);
    connect(m_run, &MachineRun::stepTextChanged, m_ui->stepDetails, &QLabel::setText);
    connect(m_run, &MachineRun::timesChanged, this, &PCRControlWidget::showTimes);
    connect(m_run, &MachineRun::progressChanged, m_ui->programProgress, &QProgressBar::setValue);
    connect(m_run, &MachineRun::lookChanged, this, &PCRControlWidget::showLook);
    connect(m_run, &MachineRun::alarmDue, this, &PCRControlWidget::soundAlarm);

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
    m_ui->expectedEnd->setStyleSheet(QStringLiteral("QLabel#expectedEnd{color: white; font-family: 'Arial'; "
                                                    "font: bold; font-size: 12px}"));
    m_ui->programProgress->setStyleSheet(
        QStringLiteral("QWidget{border-image: url(:/Resources/progress-bg.png); border-style:none} "
                       "QProgressBar::chunk{background-image: url(:/Resources/progress.png); margin: 3.5px 2px 3.5px "
                       "2px ; border: 1px solid transparent;}"));
    // The progress picture has rounded ends; repeated along a wide bar it would show
    // a seam every picture's width, so the chunk stretches one whole picture instead.
    setStyleSheet(QStringLiteral("QProgressBar#programProgress::chunk{border-image: url(:/Resources/progress.png) 0 "
                                 "6 0 6 stretch stretch;}"));
    m_ui->displayWidgets->setDocumentMode(true);
    TabArrows::describe(m_ui->displayWidgets);
    m_ui->programProgress->setFixedHeight(kProgressBarHeight);
    m_ui->totalTime->setFocusPolicy(Qt::NoFocus);
    m_ui->remainingTime->setFocusPolicy(Qt::NoFocus);
}

PCRControlWidget::~PCRControlWidget() = default;

void PCRControlWidget::addDisplayWidget(QWidget *page)
{
    if (page->objectName() == QLatin1String(kDataPageName)) {
        m_ui->displayWidgets->insertTab(0, page, pageTitle(page));
        m_ui->displayWidgets->setCurrentIndex(0);
    } else {
        m_ui->displayWidgets->addTab(page, pageTitle(page));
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

void PCRControlWidget::showLook(ButtonLook look)
{
    QToolButton *buttons[4] = {m_ui->playPauseButton, m_ui->pauseButton, m_ui->stopButton, m_ui->resetButton};
    for (const LookRow &row : kLooks) {
        if (row.look != look)
            continue;
        for (int i = 0; i < 4; ++i) {
            // A style sheet set again, even the same, makes Qt re-style the
            // button and everything under it.
            const QString sheet = buttonSheet(kButtonImages[i], row.faces[i]);
            if (buttons[i]->styleSheet() != sheet)
                buttons[i]->setStyleSheet(sheet);
            buttons[i]->setEnabled(row.enabled[i]);
        }
        return;
    }
}

void PCRControlWidget::showStatus(const QString &text)
{
    m_ui->status->setText(text);
    QString sheet;
    switch (m_run->statusTone()) {
    case MachineRun::StatusTone::Fault:
        sheet = QLatin1String(kFaultStatusSheet);
        break;
    case MachineRun::StatusTone::Notice:
        sheet = QLatin1String(kNoticeStatusSheet);
        break;
    case MachineRun::StatusTone::Plain:
        break;
    }
    // Set again only when it changes: each setting re-styles the label.
    if (m_ui->status->styleSheet() != sheet)
        m_ui->status->setStyleSheet(sheet);
}

void PCRControlWidget::showTimes()
{
    // A hidden page's times change unseen; they are shown when it is.
    m_timesStale = !isVisible();
    if (m_timesStale)
        return;
    m_ui->totalTime->setText(RunStatus::durationText(m_run->elapsedSeconds()));
    m_ui->remainingTime->setText(RunStatus::durationText(m_run->remainingSeconds()));
    m_ui->expectedEnd->setText(expectedEndText(m_run->expectedEnd(), QDateTime::currentDateTime()));
}

QString PCRControlWidget::expectedEndText(const QDateTime &end, const QDateTime &now, const QLocale &locale)
{
    if (!end.isValid())
        return QString();
    // The clock time alone today, to the minute (seconds would promise more
    // than an estimate holds); a run that ends on another day says which.
    static const QRegularExpression seconds(QStringLiteral("[^Hhm]?s+"));
    const QString time = locale.timeFormat(QLocale::ShortFormat).remove(seconds);
    const QDateTime local = end.toLocalTime();
    const QString when =
        local.date() == now.toLocalTime().date()
            ? locale.toString(local.time(), time)
            : locale.toString(local, locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + time);
    return tr("ends about %1").arg(when);
}

void PCRControlWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_timesStale)
        showTimes();
}

void PCRControlWidget::soundAlarm()
{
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
}
