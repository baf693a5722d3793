#pragma once

#include "library/PcrMessages.h"
#include "run/RunStatus.h"

#include <QPointer>
#include <QScopedPointer>
#include <QWidget>

class QTimer;
class TavroConnection;
class QToolButton;

namespace Phonon {
class MediaObject;
}

namespace Ui {
class PCRControlWidgetLayout;
}

// The upper half of a machine's monitoring page: protocol name, status line,
// current step, elapsed and remaining run time with a progress bar, and the
// play, pause, stop and reset buttons that send run states to the machine. Below
// sit the page's tabs ("Data", "Protocol", "Settings"), placed by its parent.
class PCRControlWidget : public QWidget
{
    Q_OBJECT

public:
    // A run whose time has not moved for this long is taken to have lost its machine.
    static constexpr int kUnplugCheckIntervalMs = 4000;
    // While loading, the machine gets this many more checks before it is called unplugged.
    static constexpr int kLoadingStaleTicks = 3;
    static constexpr int kProgressBarHeight = 16;

    explicit PCRControlWidget(TavroConnection *connection);
    ~PCRControlWidget() override;

    void addDisplayWidget(QWidget *page);
    void removeDataPage();

    quint32 totalSeconds() const { return m_totalSeconds; }
    quint32 elapsedSeconds() const { return m_elapsedSeconds; }
    const RunStatus::RunFlags &flags() const { return m_flags; }
    // The alarm sounding now, if any; it goes when it has played.
    Phonon::MediaObject *alarmPlayer() const;

signals:
    void rescalePlot();
    void sendTemp(const QString &sampleText, const QString &lidText);

public slots:
    void updateStatus(const PCRState &state);
    void updateSettings(const MachineSettings &settings);
    void play();
    void reset();
    void stop();
    void pause();
    void setCurrentTab();
    void playAlarm(int value);
    void loadingAlert();
    void unpluggedAlert();

private:
    void apply(const RunStatus::PanelEffects &effects);
    void showLook(RunStatus::ButtonLook look);
    void showLoadingTexts();
    // The step text of this state; shows it, or raises the loading alert while the
    // plot has not yet started.
    QString showStep(const PCRState &state);
    float lastLidTemp() const;

    TavroConnection *m_connection;
    QScopedPointer<Ui::PCRControlWidgetLayout> m_ui;
    quint32 m_totalSeconds = 0;
    quint32 m_elapsedSeconds = 0;
    quint32 m_lastSeenElapsed = 0;
    QTimer *m_unplugTimer = nullptr;
    // Counted per panel: one machine's progress must not hide another's silence.
    int m_staleTicks = 0;
    RunStatus::RunFlags m_flags;
    QPointer<Phonon::MediaObject> m_alarm;
};
