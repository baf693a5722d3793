// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/LabLinkIndicator.h"
#include "lab/LabPublisher.h"
#include "record/RunRecorder.h"
#include "ui/app/LabLinkBridge.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

// The lab link's word in the window's bottom row: what it says, and that a
// long reason never widens the window.
class LabLinkIndicatorTest : public QObject
{
    Q_OBJECT

private slots:
    void longReasonKeepsTheRowWidth();
    void unreachableBrokerIsNamed();
};

void LabLinkIndicatorTest::longReasonKeepsTheRowWidth()
{
    QTemporaryDir dir;
    // No time source is given, unlike in the dialog tests.
    RunRecorder recorder(dir.filePath(QStringLiteral("history.sqlite")));
    LabLinkBridge bridge(&recorder);
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    layout->addWidget(new QLabel(QStringLiteral("Cyclora 1.6")));
    auto *indicator = new LabLinkIndicator(&bridge);
    // Stretch factor 1 lets the indicator take the room left over; the stretch added after it
    // takes what the indicator leaves.
    layout->addWidget(indicator, 1);
    layout->addStretch();
    row.resize(500, 40);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    // Size and size hint before the long reason arrives, for comparison below.
    const QSize before = row.size();
    const QSize hintBefore = row.sizeHint();

    // Over 300 characters, far wider than the 500 px row.
    const QString reason =
        QStringLiteral("The broker address \"http://broker\" is not valid: ") + QString(300, QLatin1Char('x'));
    bridge.showProblem(reason);
    QCOMPARE(bridge.statusText(), QStringLiteral("Lab link: not connected (%1)").arg(reason));
    // Neither the row's size nor its size hint's width grows, so the text is cut rather than
    // widening the window.
    QCOMPARE(row.size(), before);
    QCOMPARE(row.sizeHint().width(), hintBefore.width());
    // Cut to the room there is, and whole for assistive technology.
    QVERIFY(indicator->text().endsWith(QChar(0x2026)));
    QVERIFY(indicator->text().size() < bridge.statusText().size());
    QCOMPARE(indicator->accessibleName(), bridge.statusText());
    // Nothing was recorded, so no state waits to be sent.
    QCOMPARE(bridge.statusToolTip(), QStringLiteral("0 state(s) waiting to be sent to the lab's broker"));
}

void LabLinkIndicatorTest::unreachableBrokerIsNamed()
{
    QTemporaryDir dir;
    RunRecorder recorder(dir.filePath(QStringLiteral("history.sqlite")));
    LabLinkBridge bridge(&recorder);
    LabLinkIndicator indicator(&bridge);
    // Wide enough that the whole status fits, so text() can be compared in full, uncut.
    indicator.resize(2000, 20);
    LabBrokerSettings settings;
    settings.host = QStringLiteral("no-such-host.invalid");
    // No port is set in the settings; "bench" is the name the link is started under.
    bridge.start(settings, QStringLiteral("bench"));
    // The host name lookup must fail before the status changes, hence the long timeout.
    QTRY_COMPARE_WITH_TIMEOUT(
        indicator.text(), QStringLiteral("Lab link: not connected (not reachable: the host name is not known)"), 15000);
}

QTEST_MAIN(LabLinkIndicatorTest)
#include "LabLinkIndicatorTest.moc"
