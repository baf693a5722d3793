// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The main window telling the desktop when a run needs its user, over simulated
// machines (the in-process hidapi stand-in) and a private D-Bus session bus that
// this test starts. On that bus a stand-in notification service records every
// Notify call and, like a desktop, answers with ActionInvoked and
// NotificationClosed when the test plays the user.

#include "support/LogCapture.h"
#include "support/PrivateSessionBus.h"
#include "support/TemporaryHome.h"

#include "device/TavroConnection.h"
#include "device/TavroConnectionModel.h"
#include "run/MachineRun.h"
#include "run/RunEvents.h"
#include "sim/SimulatedBus.h"
#include "ui/app/AppLogging.h"
#include "ui/app/DesktopNotifier.h"
#include "ui/app/PCRGui.h"
#include "ui/monitor/PCRVisualizer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QLabel>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(Error)

namespace {

const char kClientBusName[] = "cyclora-notices-client";
const char kServiceBusName[] = "notification-service-stand-in";
const QString kSerial = QStringLiteral("SIM-A");
// Long enough for any of these runs to end, in seconds of machine time.
constexpr int kMaxRunSeconds = 120;
// Bounds a bus that does not answer; an answer ends the wait at once.
constexpr int kSettleTimeoutMs = 10000;

// A run of one hold at the simulated room temperature: over in a few seconds, or
// long enough to stay in the middle of it.
constexpr quint32 kQuickRunSeconds = 2;
constexpr quint32 kLongRunSeconds = 3600;

PCRProtocol holdProtocol(quint32 seconds)
{
    PCRProtocol protocol;
    protocol.set_protocolname("Hold");
    protocol.set_lidtemp(30.0f);
    PCRStep *step = protocol.add_steps();
    step->set_stepname("Hold");
    step->set_target(SimulatedMachine::kAmbientTemp);
    step->set_time(seconds);
    step->set_type(HOLD);
    return protocol;
}

} // namespace

// What a desktop's notification daemon offers, as far as Cyclora uses it.
class NotificationServiceStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notice
    {
        uint id = 0;
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    explicit NotificationServiceStandIn(const QDBusConnection &bus) : m_bus(bus) {}

    bool publish()
    {
        m_published = m_published || (m_bus.registerObject(QLatin1String(DesktopNotifier::kPath), this,
                                                           QDBusConnection::ExportAllSlots) &&
                                      m_bus.registerService(QLatin1String(DesktopNotifier::kService)));
        return m_published;
    }
    void withdraw()
    {
        m_bus.unregisterService(QLatin1String(DesktopNotifier::kService));
        m_bus.unregisterObject(QLatin1String(DesktopNotifier::kPath));
        m_published = false;
    }

    const QVector<Notice> &notices() const { return m_notices; }
    void clear() { m_notices.clear(); }

    // The user picks an action of a notice; the desktop closes the notice.
    void invokeAction(uint id, const QString &actionKey)
    {
        emitSignal(QStringLiteral("ActionInvoked"), {id, actionKey});
        emitSignal(QStringLiteral("NotificationClosed"), {id, kClosedByUser});
    }
    void closeNotice(uint id) { emitSignal(QStringLiteral("NotificationClosed"), {id, kClosedByUser}); }

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        m_notices.append({++m_lastId, appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
        return m_lastId;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body-markup")}; }
    void CloseNotification(uint id) { closeNotice(id); }

private:
    static constexpr uint kClosedByUser = 2;

    void emitSignal(const QString &name, const QVariantList &arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(DesktopNotifier::kPath),
                                                         QLatin1String(DesktopNotifier::kInterface), name);
        signal.setArguments(arguments);
        m_bus.send(signal);
    }

    QDBusConnection m_bus;
    QVector<Notice> m_notices;
    uint m_lastId = 0;
    bool m_published = false;
};

class RunNoticesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void completionIsToldOnceAndShowBringsThePage();
    void faultIsToldWhenItAppearsAndAgainWhenItReturns();
    void watchedPageIsNotTold_data();
    void watchedPageIsNotTold();
    void completionIsToldAfterItsAlarmSwitchedTabs();
    void powerBackIsToldWithHowLongItWasOff();
    void faultMarksTheMachinesTab_data();
    void faultMarksTheMachinesTab();
    void showAnswersOnlyOurOpenNotices();
    void withoutBusOrServiceNothingIsTold_data();
    void withoutBusOrServiceNothingIsTold();

private:
    SimulatedMachine *startWithMachine(const QString &machineName, quint32 runSeconds = kQuickRunSeconds,
                                       RunNotifier *notifier = nullptr);
    void seconds(int count);
    bool runToCompletion(SimulatedMachine *machine);
    // Waits until the service has handled every notice sent so far: the bus keeps
    // one connection's messages in order, so the answer to a later call means
    // that every earlier Notify has been recorded.
    bool settle();
    void lookAway();
    void watchPage();
    QDBusConnection clientBus() const { return QDBusConnection(QLatin1String(kClientBusName)); }
    PCRVisualizer *page() const { return m_window->pageOf(m_window->connectionModel()->connectionAt(0)); }
    const QVector<NotificationServiceStandIn::Notice> &notices() const { return m_service->notices(); }

    PrivateSessionBus m_sessionBus;
    std::unique_ptr<NotificationServiceStandIn> m_service;
    SimulatedBus m_bus;
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<PCRGui> m_window;
    // Another window of the desktop, active while the user looks elsewhere.
    std::unique_ptr<QWidget> m_elsewhere;
    // The wall clock of the test, a second on for each second of machine time.
    QDateTime m_now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
};

void RunNoticesTest::initTestCase()
{
    Q_INIT_RESOURCE(cyclora);
    QVERIFY2(m_sessionBus.start(), qPrintable(m_sessionBus.errorText()));
    // Whatever asks for the session bus in here reaches the private one, never
    // the desktop of whoever runs the tests.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_sessionBus.address().toUtf8());
    QVERIFY(QDBusConnection::connectToBus(m_sessionBus.address(), QLatin1String(kClientBusName)).isConnected());
    const QDBusConnection serviceBus =
        QDBusConnection::connectToBus(m_sessionBus.address(), QLatin1String(kServiceBusName));
    QVERIFY(serviceBus.isConnected());
    m_service = std::make_unique<NotificationServiceStandIn>(serviceBus);
    QVERIFY(m_service->publish());
}

void RunNoticesTest::init()
{
    m_home = std::make_unique<TemporaryHome>();
    QVERIFY(m_home->isValid());
    m_elsewhere = std::make_unique<QWidget>();
}

void RunNoticesTest::cleanup()
{
    m_window.reset();
    m_elsewhere.reset();
    m_bus.clear();
    m_service->clear();
    QVERIFY(m_service->publish());
    m_home.reset();
}

void RunNoticesTest::cleanupTestCase()
{
    m_service.reset();
    QDBusConnection::disconnectFromBus(QLatin1String(kServiceBusName));
    QDBusConnection::disconnectFromBus(QLatin1String(kClientBusName));
    m_sessionBus.stop();
    QVERIFY(!m_sessionBus.isRunning());
}

SimulatedMachine *RunNoticesTest::startWithMachine(const QString &machineName, quint32 runSeconds,
                                                   RunNotifier *notifier)
{
    SimulatedMachine *machine = m_bus.addMachine(kSerial, machineName);
    machine->loadProgram(holdProtocol(runSeconds));
    m_window = std::make_unique<PCRGui>(nullptr, Qt::WindowFlags(), m_home->path(), &m_bus);
    m_window->setRunNotifier(notifier ? notifier : new DesktopNotifier(clientBus()));
    m_window->show();
    QTimerEvent scanTick(m_window->scanTimerId());
    QCoreApplication::sendEvent(m_window.get(), &scanTick);
    seconds(1);
    return machine;
}

// Machine time moves on, and the connections poll as their timers would.
void RunNoticesTest::seconds(int count)
{
    for (int second = 0; second < count; ++second) {
        m_bus.advance(1000);
        m_now = m_now.addSecs(1);
        for (int row = 0; row < m_window->connectionModel()->connectionCount(); ++row)
            m_window->connectionModel()->connectionAt(row)->poll();
    }
}

bool RunNoticesTest::runToCompletion(SimulatedMachine *machine)
{
    machine->command(RUNNING);
    for (int second = 0; second < kMaxRunSeconds && machine->status() != FINISHED; ++second)
        seconds(1);
    // The machine goes on reporting FINISHED.
    seconds(3);
    return machine->status() == FINISHED;
}

bool RunNoticesTest::settle()
{
    const QDBusPendingCall answer = clientBus().asyncCall(
        QDBusMessage::createMethodCall(QLatin1String(DesktopNotifier::kService), QLatin1String(DesktopNotifier::kPath),
                                       QLatin1String(DesktopNotifier::kInterface), QStringLiteral("GetCapabilities")));
    if (!QTest::qWaitFor([&answer] { return answer.isFinished(); }, kSettleTimeoutMs))
        return false;
    // The notifier hears its own answers through the event loop.
    QCoreApplication::processEvents();
    return !answer.isError();
}

void RunNoticesTest::lookAway()
{
    m_elsewhere->show();
    m_elsewhere->activateWindow();
    QTRY_VERIFY(m_elsewhere->isActiveWindow());
    QVERIFY(!m_window->isActiveWindow());
}

void RunNoticesTest::watchPage()
{
    m_window->tabWidget()->setCurrentWidget(page());
    m_window->activateWindow();
    QTRY_VERIFY(m_window->isActiveWindow());
}

void RunNoticesTest::completionIsToldOnceAndShowBringsThePage()
{
    SimulatedMachine *machine = startWithMachine(QStringLiteral("Bench <A> & Co"));
    lookAway();
    QCOMPARE(m_window->tabWidget()->currentIndex(), 0);

    QVERIFY(runToCompletion(machine));
    QVERIFY(settle());
    QCOMPARE(notices().size(), 1);
    const NotificationServiceStandIn::Notice notice = notices().first();
    QCOMPARE(notice.appName, QStringLiteral("Cyclora"));
    QCOMPARE(notice.summary, QStringLiteral("Run complete"));
    // The body is markup to the desktop: the machine's name is escaped in it.
    QCOMPARE(notice.body, QStringLiteral("Bench &lt;A&gt; &amp; Co: The run has finished."));
    const int show = notice.actions.indexOf(QStringLiteral("show"));
    QVERIFY2(show >= 0 && show % 2 == 0, qPrintable(notice.actions.join(QLatin1Char(','))));
    QCOMPARE(notice.actions.value(show + 1), QStringLiteral("Show"));
    QCOMPARE(notice.replacesId, 0u);
    QCOMPARE(notice.expireTimeout, -1);

    // The user answers the notice: the machine's page, in the active window.
    m_service->invokeAction(notice.id, QStringLiteral("show"));
    QTRY_COMPARE(m_window->tabWidget()->currentWidget(), page());
    QTRY_VERIFY(m_window->isActiveWindow());
    QVERIFY(!m_elsewhere->isActiveWindow());

    // A second run completes while the user is elsewhere again: a second notice.
    lookAway();
    QVERIFY(runToCompletion(machine));
    QVERIFY(settle());
    QCOMPARE(notices().size(), 2);
    QCOMPARE(notices().last().summary, QStringLiteral("Run complete"));
}

void RunNoticesTest::faultIsToldWhenItAppearsAndAgainWhenItReturns()
{
    SimulatedMachine *machine = startWithMachine(QStringLiteral("Bench A"), kLongRunSeconds);
    lookAway();
    machine->command(RUNNING);
    seconds(1);

    machine->injectFault(SLOW_LID_HEATER);
    seconds(3);
    QVERIFY(settle());
    QCOMPARE(notices().size(), 1);
    QCOMPARE(notices().last().summary, QStringLiteral("Machine fault"));
    QCOMPARE(notices().last().body, QStringLiteral("Bench A: Lid heater error: the lid heats too slowly."));

    machine->clearFault(SLOW_LID_HEATER);
    seconds(2);
    QVERIFY(settle());
    QCOMPARE(notices().size(), 1);

    machine->injectFault(SLOW_LID_HEATER);
    seconds(2);
    QVERIFY(settle());
    QCOMPARE(notices().size(), 2);
    QCOMPARE(notices().last().summary, QStringLiteral("Machine fault"));

    machine->injectFault(NO_POWER);
    seconds(2);
    QVERIFY(settle());
    QCOMPARE(notices().size(), 3);
    QCOMPARE(notices().last().summary, QStringLiteral("Power lost"));

    // Power and heater come back, the run goes on, and the cable comes out.
    machine->clearFaults();
    seconds(2);
    QVERIFY2(RunEvents::isRunInProgress(machine->status()), Status_Name(machine->status()).c_str());
    QVERIFY(settle());
    QCOMPARE(notices().size(), 4);
    QCOMPARE(notices().last().summary, QStringLiteral("Power back"));
    m_bus.unplug(kSerial);
    seconds(2);
    QVERIFY(settle());
    QCOMPARE(notices().size(), 5);
    QCOMPARE(notices().last().summary, QStringLiteral("Machine unplugged"));
    QCOMPARE(notices().last().body, QStringLiteral("Bench A: The machine was unplugged during a run."));
}

void RunNoticesTest::watchedPageIsNotTold_data()
{
    QTest::addColumn<bool>("windowActive");
    QTest::addColumn<bool>("pageShown");
    QTest::addColumn<bool>("told");
    QTest::addRow("the user watches the machine's page") << true << true << false;
    QTest::addRow("the window is active on another tab") << true << false << true;
    QTest::addRow("the page is shown in a window in the background") << false << true << true;
}

void RunNoticesTest::watchedPageIsNotTold()
{
    QFETCH(bool, windowActive);
    QFETCH(bool, pageShown);
    QFETCH(bool, told);

    SimulatedMachine *machine = startWithMachine(QStringLiteral("Bench A"));
    watchPage();
    if (!pageShown)
        m_window->tabWidget()->setCurrentIndex(0);
    if (!windowActive)
        lookAway();

    machine->injectFault(HIGH_BLOCK_TEMPERATURE);
    seconds(2);
    QVERIFY(settle());
    QCOMPARE(notices().size(), told ? 1 : 0);

    // A fault seen on the page is spent: the user looking away later is not told of it.
    lookAway();
    seconds(2);
    QVERIFY(settle());
    QCOMPARE(notices().size(), told ? 1 : 0);
}

void RunNoticesTest::completionIsToldAfterItsAlarmSwitchedTabs()
{
    // The user works in the library, in the active window; the run's end
    // switches to the machine's page, which the user had not been looking at.
    SimulatedMachine *machine = startWithMachine(QStringLiteral("Bench A"));
    m_window->activateWindow();
    QTRY_VERIFY(m_window->isActiveWindow());
    QCOMPARE(m_window->tabWidget()->currentIndex(), 0);

    QVERIFY(runToCompletion(machine));
    QCOMPARE(m_window->tabWidget()->currentWidget(), page());
    QVERIFY(settle());
    QCOMPARE(notices().size(), 1);
    QCOMPARE(notices().first().summary, QStringLiteral("Run complete"));

    // Once the user has picked the page, it is watched: nothing more is told.
    m_window->tabWidget()->setCurrentIndex(0);
    m_window->tabWidget()->setCurrentWidget(page());
    machine->injectFault(HIGH_BLOCK_TEMPERATURE);
    seconds(2);
    QVERIFY(settle());
    QCOMPARE(notices().size(), 1);
}

void RunNoticesTest::powerBackIsToldWithHowLongItWasOff()
{
    SimulatedMachine *machine = startWithMachine(QStringLiteral("Bench A"), kLongRunSeconds);
    page()->run()->setClock([this] { return m_now; });
    lookAway();
    machine->command(RUNNING);
    seconds(2);

    machine->injectFault(NO_POWER);
    seconds(75);
    machine->clearFaults();
    seconds(2);
    QVERIFY2(RunEvents::isRunInProgress(machine->status()), Status_Name(machine->status()).c_str());
    QVERIFY(settle());
    QCOMPARE(notices().size(), 2);
    QCOMPARE(notices().first().summary, QStringLiteral("Power lost"));
    QCOMPARE(notices().last().summary, QStringLiteral("Power back"));
    QCOMPARE(notices().last().body,
             QStringLiteral("Bench A: The power was off for 0:01:15; the run has resumed where it stopped."));
    QVERIFY2(page()->run()->statusText().endsWith(QStringLiteral(" (power was off for 0:01:15; the run resumed)")),
             qPrintable(page()->run()->statusText()));
}

void RunNoticesTest::faultMarksTheMachinesTab_data()
{
    QTest::addColumn<Error>("fault");
    QTest::addRow("lid heater") << SLOW_LID_HEATER;
    QTest::addRow("power loss") << NO_POWER;
    QTest::addRow("block too hot") << HIGH_BLOCK_TEMPERATURE;
}

void RunNoticesTest::faultMarksTheMachinesTab()
{
    QFETCH(Error, fault);
    SimulatedMachine *machine = startWithMachine(QStringLiteral("Bench A"), kLongRunSeconds);
    machine->command(RUNNING);
    seconds(2);
    QTabWidget *tabs = m_window->tabWidget();
    const int tab = tabs->indexOf(page());
    auto *status = page()->findChild<QLabel *>(QStringLiteral("status"));
    QVERIFY(status);
    const auto statusColour = [status] {
        status->ensurePolished();
        return status->palette().color(QPalette::WindowText);
    };
    const QColor plain = statusColour();
    const auto mark = [tabs, tab] { return tabs->tabBar()->tabButton(tab, QTabBar::RightSide); };
    QVERIFY(!mark());
    QCOMPARE(tabs->tabToolTip(tab), QString());

    machine->injectFault(fault);
    seconds(2);
    QVERIFY(mark());
    QVERIFY(mark()->isVisible());
    QCOMPARE(tabs->tabToolTip(tab), RunEvents::faultExplanation(fault));
    QCOMPARE(statusColour(), QColor(QStringLiteral("#ff6161")));

    machine->clearFaults();
    seconds(2);
    QVERIFY(!mark());
    QCOMPARE(tabs->tabToolTip(tab), QString());
    // After a power loss the line keeps telling of it, in amber, until the next run.
    QCOMPARE(statusColour(), fault == NO_POWER ? QColor(QStringLiteral("#ffc266")) : plain);
    // The notices of this window reach the service before the next test's count.
    QVERIFY(settle());
}

void RunNoticesTest::showAnswersOnlyOurOpenNotices()
{
    SimulatedMachine *machine = startWithMachine(QStringLiteral("Bench A"));
    lookAway();
    machine->injectFault(LOW_BLOCK_TEMPERATURE);
    seconds(1);
    machine->clearFaults();
    seconds(1);
    machine->injectFault(LOW_BLOCK_TEMPERATURE);
    seconds(1);
    QVERIFY(settle());
    QCOMPARE(notices().size(), 2);
    auto *notifier = qobject_cast<DesktopNotifier *>(m_window->runNotifier());
    QVERIFY(notifier);
    QTRY_COMPARE(notifier->openNoticeCount(), 2);

    // Another program's notice, and one of ours the user has dismissed.
    m_service->invokeAction(notices().last().id + 100, QStringLiteral("show"));
    m_service->closeNotice(notices().first().id);
    QTRY_COMPARE(notifier->openNoticeCount(), 1);
    m_service->invokeAction(notices().first().id, QStringLiteral("show"));
    QVERIFY(settle());
    QCOMPARE(m_window->tabWidget()->currentIndex(), 0);
    QVERIFY(!m_window->isActiveWindow());

    // Clicking the open one itself shows its machine.
    m_service->invokeAction(notices().last().id, QStringLiteral("default"));
    QTRY_COMPARE(m_window->tabWidget()->currentWidget(), page());
    QTRY_VERIFY(m_window->isActiveWindow());
    QTRY_COMPARE(notifier->openNoticeCount(), 0);
}

void RunNoticesTest::withoutBusOrServiceNothingIsTold_data()
{
    QTest::addColumn<bool>("busReached");
    QTest::addRow("no session bus") << false;
    QTest::addRow("no notification service on the bus") << true;
}

void RunNoticesTest::withoutBusOrServiceNothingIsTold()
{
    QFETCH(bool, busReached);
    const QString noBusName = QStringLiteral("no-bus");
    // A refusal is a trace line: written here whatever QT_LOGGING_RULES says.
    auto &appLog = const_cast<QLoggingCategory &>(lcApp());
    const bool appDebugWas = appLog.isDebugEnabled();
    appLog.setEnabled(QtDebugMsg, true);
    const auto restoreAppLog = qScopeGuard([&appLog, appDebugWas] { appLog.setEnabled(QtDebugMsg, appDebugWas); });
    LogCapture log("cyclora.app");
    auto refusals = [&log] { return log.lines().filter(QStringLiteral("Desktop notification not shown")); };
    DesktopNotifier *notifier = nullptr;
    if (busReached) {
        m_service->withdraw();
        notifier = new DesktopNotifier(clientBus());
    } else {
        const QDBusConnection nowhere = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=") + m_home->path() + QStringLiteral("/no-bus-here"), noBusName);
        QVERIFY(!nowhere.isConnected());
        notifier = new DesktopNotifier(nowhere);
    }

    SimulatedMachine *machine = startWithMachine(QStringLiteral("Bench A"), kQuickRunSeconds, notifier);
    lookAway();
    machine->injectFault(SLOW_BLOCK_HEATER);
    QVERIFY(runToCompletion(machine));
    if (busReached) {
        // Both notices were asked for, and both refused by the bus.
        QTRY_COMPARE(refusals().size(), 2);
        for (const QString &line : refusals())
            QVERIFY2(line.contains(QStringLiteral("ServiceUnknown")), qPrintable(line));
        QVERIFY(m_service->publish());
    } else {
        QCOMPARE(refusals(), QStringList());
        QDBusConnection::disconnectFromBus(noBusName);
    }
    QVERIFY(settle());
    QCOMPARE(notices().size(), 0);
    QCOMPARE(notifier->openNoticeCount(), 0);
}

QTEST_MAIN(RunNoticesTest)
#include "RunNoticesTest.moc"
