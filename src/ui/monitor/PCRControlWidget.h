// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "run/RunStatus.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QScopedPointer>
#include <QWidget>

class MachineRun;
class QToolButton;

namespace Phonon {
class MediaObject;
}

namespace Ui {
class PCRControlWidgetLayout;
}

// The upper half of a machine's monitoring page: protocol name, status line,
// current step, elapsed and remaining run time with a progress bar, and the
// play, pause, stop and reset buttons. It renders the machine's run and hands
// the buttons to it. Below sit the page's tabs ("Data", "Protocol", "Settings"),
// placed by its parent.
class PCRControlWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kProgressBarHeight = 16;
    // "ends about 14:32" in the user's locale for a run expected to end at
    // `end` (UTC); a day other than today's is named. Empty when not known.
    static QString expectedEndText(const QDateTime &end, const QDateTime &now, const QLocale &locale = QLocale());

    // Renders the run, which must outlive the panel.
    explicit PCRControlWidget(MachineRun *run);
    ~PCRControlWidget() override;

    void addDisplayWidget(QWidget *page);
    void removeDataPage();

    // The alarm sounding now, if any; it goes when it has played.
    Phonon::MediaObject *alarmPlayer() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showLook(RunStatus::ButtonLook look);
    void showStatus(const QString &text);
    void showTimes();
    void soundAlarm();

    MachineRun *m_run;
    QScopedPointer<Ui::PCRControlWidgetLayout> m_ui;
    QPointer<Phonon::MediaObject> m_alarm;
    bool m_timesStale = false;
};
