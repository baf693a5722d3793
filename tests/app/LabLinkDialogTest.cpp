// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "lab/MemorySecretStore.h"
#include "lab/MosquittoBroker.h"
#include "record/RecordFixture.h"

#include "lab/LabLinkSettings.h"
#include "lab/LabPublisher.h"
#include "record/RunRecorder.h"
#include "ui/app/LabLinkBridge.h"
#include "ui/app/LabLinkController.h"
#include "ui/app/LabLinkDialog.h"
#include "ui/app/LabLinkIndicator.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The login that the brokers are started with in initTestCase; cases type it into the dialog, put
// it in the settings, and build the secret store's key from the user.
const QString kUser = QStringLiteral("bench-pc");
const QString kPassword = QStringLiteral("s3cret-word");
// The check's own give-up time plus 5000 ms, so a QTRY wait outlasts the check and ends on the
// outcome the check reports, not on its own timeout.
constexpr int kConnectMs = LabConnectionCheck::kGiveUpMs + 5000;

// Looks a child up by type and object name. qFatal stops the whole run when the name is not found,
// so a renamed field shows at once by name.
template <typename Widget> Widget *field(QWidget &dialog, const char *name)
{
    auto *widget = dialog.findChild<Widget *>(QLatin1String(name));
    if (!widget)
        qFatal("The lab link dialog has no %s", name);
    return widget;
}

// Ticks the "enabled" box first, so the dialog treats the filled fields as a link to check; a case
// that wants the link off unticks it afterwards.
void fill(LabLinkDialog &dialog, const QString &host, const QString &port, bool tls, const QString &caFile,
          const QString &user, const QString &password)
{
    field<QCheckBox>(dialog, "enabled")->setChecked(true);
    field<QLineEdit>(dialog, "host")->setText(host);
    field<QCheckBox>(dialog, "tls")->setChecked(tls);
    field<QLineEdit>(dialog, "port")->setText(port);
    field<QLineEdit>(dialog, "caFile")->setText(caFile);
    field<QLineEdit>(dialog, "user")->setText(user);
    field<QLineEdit>(dialog, "password")->setText(password);
}

// Answers the password question, once it is up, with `password`, or cancels it when that is null.
void answerPasswordQuestion(const QString &password, QString *asked)
{
    // Must be armed before the call that opens the question, since that call blocks in the
    // question's own event loop; the timer fires inside that loop. A QString() password is null
    // and cancels; an empty but non-null string would be typed in as an empty password.
    QTimer::singleShot(20, [password, asked] {
        auto *question = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!question) {
            // No input dialog is up yet: re-arm and look again in 20 ms, so the answer waits for
            // the question however late it comes.
            answerPasswordQuestion(password, asked);
            return;
        }
        *asked = question->labelText();
        if (password.isNull()) {
            question->reject();
            return;
        }
        question->setTextValue(password);
        question->accept();
    });
}

} // namespace

// File > "Lab Link…": its fields, its connection test against real brokers,
// the password's way to the secret store, and the link started from what it keeps.
class LabLinkDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void badInputIsToldInTheDialog_data();
    void badInputIsToldInTheDialog();
    void testConnectionSaysWhatHappened_data();
    void testConnectionSaysWhatHappened();
    void passwordGoesToTheSecretStoreOnly();
    void dialogFillsInTheStoredPassword();
    void linkStartsFromTheSavedSettings_data();
    void linkStartsFromTheSavedSettings();
    void withoutSecretStoreThePasswordIsAskedForAtStart();
    void pastRunsArePublishedFromTheDialog();

private:
    // Builds a controller whose bridge factory ignores its argument and hands back `bridge` by
    // reference. The bridge must therefore outlive the controller, which is why each case declares
    // it first.
    std::unique_ptr<LabLinkController> controllerOn(LabLinkBridge &bridge, bool storeRunning);

    // Started once in initTestCase and shared by every case; the cases use its password broker,
    // its TLS broker and its anonymous broker.
    BrokerTrio m_brokers;
    // The map that each MemorySecretStore reads and writes, shared with the case so it can look at
    // what was stored. init replaces it, so no secret carries over between cases.
    MemorySecretStore::Entries m_secrets;
    // Parent for the dialogs and controllers, standing in for the main window.
    QWidget m_window;
    // Holds the run history databases that the recorders open.
    QTemporaryDir m_dir;
    // Given to each RunRecorder as its time source, so a recorded state's time moves only when the
    // case advances it.
    ManualClock m_clock;
};

void LabLinkDialogTest::initTestCase()
{
    // Without the mosquitto binary no broker can be started, so every case would fail; this stops
    // the run with the reason given.
    QVERIFY2(!MosquittoBroker::binary().isEmpty(), "mosquitto is not installed (scripts/install-deps)");
    // The organisation and application names select the QSettings file, which keeps these runs
    // apart from the real program's settings.
    QCoreApplication::setOrganizationName(QStringLiteral("CycloraTest"));
    QCoreApplication::setApplicationName(QStringLiteral("LabLinkDialogTest"));
    // Registers the check's outcome type so it can be passed through queued connections.
    qRegisterMetaType<LabConnectionCheck::Outcome>();
    // Brokers start once, all with the same login, and run through every case.
    QVERIFY(m_brokers.start(kUser, kPassword));
}

void LabLinkDialogTest::init()
{
    // Drops the whole link settings group, so each case starts from default settings whatever an
    // earlier case saved.
    QSettings().remove(QLatin1String(LabLinkSettings::kGroup));
    // A fresh, empty map. controllerOn passes m_secrets when it builds the store, so a store built
    // after this sees only the new map.
    m_secrets = std::make_shared<QHash<QString, QString>>();
}

std::unique_ptr<LabLinkController> LabLinkDialogTest::controllerOn(LabLinkBridge &bridge, bool storeRunning)
{
    // storeRunning false makes the store report that no secret store runs, which is the case
    // withoutSecretStoreThePasswordIsAskedForAtStart covers.
    return std::make_unique<LabLinkController>(
        &m_window, [&bridge](bool) { return &bridge; }, std::make_unique<MemorySecretStore>(m_secrets, storeRunning));
}

void LabLinkDialogTest::badInputIsToldInTheDialog_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QString>("told");

    // An empty "told" means the input is accepted and the dialog shows no message.
    QTest::newRow("fine") << true << "broker.lab"
                          << "1883" << false << ""
                          << "";
    QTest::newRow("no host") << true << ""
                             << "1883" << false << ""
                             << "Check the settings: no broker host is given.";
    // The space makes the host name invalid, and the message quotes the name as typed.
    QTest::newRow("bad host") << true << "broker lab"
                              << "1883" << false << ""
                              << "Check the settings: the host name \"broker lab\" is not valid.";
    // A port that is not a number and one above 65535 both get the same range message.
    QTest::newRow("port not a number") << true << "broker.lab"
                                       << "18a3" << false << ""
                                       << "Check the settings: the port must be from 1 to 65535.";
    QTest::newRow("port too high") << true << "broker.lab"
                                   << "70000" << false << ""
                                   << "Check the settings: the port must be from 1 to 65535.";
    // The CA file is checked only when TLS is on; this path does not exist, so it cannot be read.
    QTest::newRow("CA file missing") << true << "broker.lab"
                                     << "8883" << true << "/nowhere/ca.crt"
                                     << "Check the settings: the CA file /nowhere/ca.crt cannot be read.";
    // Switched off, what the fields hold is kept for later as it is.
    QTest::newRow("off, no host") << false << ""
                                  << "1883" << false << ""
                                  << "";
}

void LabLinkDialogTest::badInputIsToldInTheDialog()
{
    QFETCH(bool, on);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(bool, tls);
    QFETCH(QString, caFile);
    QFETCH(QString, told);

    // Default settings, no stored password and no publisher: only the fields' checks are under
    // test.
    LabLinkDialog dialog(LabLinkSettings(), QString(), nullptr, &m_window);
    fill(dialog, host, port, tls, caFile, QString(), QString());
    // fill switched the link on; this sets the row's own on/off state.
    field<QCheckBox>(dialog, "enabled")->setChecked(on);
    dialog.show();
    // accept() runs the dialog's checks first. A QDialog's result starts as Rejected, so a refused
    // accept leaves it Rejected and keeps the dialog open, while valid input sets Accepted and
    // hides it.
    dialog.accept();
    QCOMPARE(dialog.result(), told.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(dialog.isVisible(), !told.isEmpty());
    QCOMPARE(dialog.messageText(), told);
    if (!told.isEmpty()) {
        // The test of the connection refuses it alike, without trying.
        QTest::mouseClick(field<QPushButton>(dialog, "testConnection"), Qt::LeftButton);
        QCOMPARE(dialog.messageText(), told);
        // The bad input stopped the check before it started.
        QVERIFY(!dialog.connectionCheck()->isRunning());
    }
}

void LabLinkDialogTest::testConnectionSaysWhatHappened_data()
{
    QTest::addColumn<QString>("host");
    // 0 picks the broker that asks for a password, 1 the TLS broker.
    QTest::addColumn<int>("broker");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("withCa");
    // "said" is only the start of the message; the port and anything after it follow.
    QTest::addColumn<QString>("said");

    QTest::newRow("connected") << "127.0.0.1" << 0 << kPassword << false << "Connected: the broker at 127.0.0.1:";
    // A wrong password makes the broker refuse the login.
    QTest::newRow("refused") << "127.0.0.1" << 0 << "wrong" << false << "Refused: the broker at 127.0.0.1:";
    // Names under .invalid never resolve, so the host lookup fails and the broker is not
    // reachable.
    QTest::newRow("not reachable") << "no-such-broker.invalid" << 0 << kPassword << false
                                   << "Not reachable: the broker at no-such-broker.invalid:";
    // The TLS broker, given its own CA file, with no login.
    QTest::newRow("TLS, connected") << "localhost" << 1 << "" << true << "Connected: the broker at localhost:";
    // The same TLS broker reached by address and without its CA file: no secure connection is
    // made.
    QTest::newRow("TLS failure") << "127.0.0.1" << 1 << "" << false
                                 << "TLS failure: no secure connection to the broker at 127.0.0.1:";
}

void LabLinkDialogTest::testConnectionSaysWhatHappened()
{
    QFETCH(QString, host);
    QFETCH(int, broker);
    QFETCH(QString, password);
    QFETCH(bool, withCa);
    QFETCH(QString, said);

    // For example, row "TLS failure" has broker 1, so tls is true, the TLS broker's port is typed
    // in, and no user is given.
    const bool tls = broker == 1;
    const int port = tls ? m_brokers.tls->port() : m_brokers.withPassword->port();
    LabLinkDialog dialog(LabLinkSettings(), QString(), nullptr, &m_window);
    // Only the plain broker takes a user; the TLS rows leave user and password empty.
    fill(dialog, host, QString::number(port), tls, withCa ? m_brokers.tls->caFile() : QString(),
         tls ? QString() : kUser, password);
    dialog.show();
    auto *test = field<QPushButton>(dialog, "testConnection");
    QTest::mouseClick(test, Qt::LeftButton);
    // The click returns at once: the try goes on off the window's thread.
    QVERIFY(dialog.connectionCheck()->isRunning());
    QVERIFY2(dialog.messageText().startsWith(QLatin1String("Connecting to ")), qPrintable(dialog.messageText()));
    // The button stays disabled while the check runs and is enabled again when it ends; the next
    // line waits on that.
    QVERIFY(!test->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(test->isEnabled(), kConnectMs);
    QVERIFY2(dialog.messageText().startsWith(said), qPrintable(dialog.messageText()));
}

void LabLinkDialogTest::passwordGoesToTheSecretStoreOnly()
{
    // A new recorder over the shared temporary folder, driven by the manual clock.
    RunRecorder recorder(m_dir.filePath(QStringLiteral("history.sqlite")), m_clock.function());
    LabLinkBridge bridge(&recorder);
    const std::unique_ptr<LabLinkController> controller = controllerOn(bridge, true);

    LabLinkSettings settings;
    settings.enabled = true;
    settings.broker.host = QStringLiteral("127.0.0.1");
    settings.broker.port = m_brokers.withPassword->port();
    settings.broker.user = kUser;
    settings.pcName = QStringLiteral("Bench 3");
    // commit saves the settings, hands the password to the secret store and starts the link, all
    // from one call.
    controller->commit(settings, kPassword);
    const QString key = kUser + QStringLiteral("@127.0.0.1:") + QString::number(m_brokers.withPassword->port());
    // QTRY, because the password may reach the store only after the event loop has run.
    QTRY_COMPARE(m_secrets->value(key), kPassword);
    QTRY_VERIFY_WITH_TIMEOUT(bridge.publisher()->isConnected(), kConnectMs);
    // The PC name from the settings becomes the name the publisher uses.
    QCOMPARE(bridge.publisher()->identity().name, QStringLiteral("Bench 3"));
    QCOMPARE(controller->secretStoreState(), LabLinkDialog::SecretStoreState::Available);

    // Kept in the settings, but for the password.
    const LabLinkSettings kept = LabLinkSettings::load();
    QVERIFY(kept.enabled);
    QCOMPARE(kept.broker.user, kUser);
    QCOMPARE(kept.broker.port, m_brokers.withPassword->port());
    QCOMPARE(kept.pcName, QStringLiteral("Bench 3"));
    // sync writes pending settings to disk, so the file read next holds what commit saved.
    QSettings().sync();
    QFile file(QSettings().fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains(kUser.toUtf8()));
    // The user is in the settings file but the password is not.
    QVERIFY(!text.contains(kPassword.toUtf8()));

    // Another login leaves nothing of the old one behind.
    settings.broker.user = QStringLiteral("other-pc");
    controller->commit(settings, QStringLiteral("other-word"));
    QTRY_VERIFY(!m_secrets->contains(key));
    QCOMPARE(m_secrets->size(), 1);
    // Switched off, the link says so.
    settings.enabled = false;
    // The link is switched off; the password passed along is the same one.
    controller->commit(settings, QStringLiteral("other-word"));
    QVERIFY(!bridge.publisher()->isStarted());
    QVERIFY2(bridge.statusText().contains(QLatin1String("switched off")), qPrintable(bridge.statusText()));
}

void LabLinkDialogTest::dialogFillsInTheStoredPassword()
{
    LabLinkSettings settings;
    settings.broker.host = QStringLiteral("broker.lab");
    settings.broker.user = kUser;
    // Saved so the dialog opened by the controller starts from these settings.
    settings.save();
    // Stored under the same key that the controller derives from the settings.
    m_secrets->insert(settings.passwordKey(), kPassword);
    RunRecorder recorder(m_dir.filePath(QStringLiteral("history.sqlite")), m_clock.function());
    LabLinkBridge bridge(&recorder);
    const std::unique_ptr<LabLinkController> controller = controllerOn(bridge, true);
    QString shown;
    QString notice;
    // Queued before openDialog, because openDialog blocks in the dialog's own loop; a 0 ms timer
    // fires inside that loop, once the dialog is up.
    QTimer::singleShot(0, [&] {
        // The stored password may be filled in after the dialog opens, so wait until the field
        // holds something.
        QTRY_VERIFY(!field<QLineEdit>(*controller->dialog(), "password")->text().isEmpty());
        shown = field<QLineEdit>(*controller->dialog(), "password")->text();
        notice = field<QLabel>(*controller->dialog(), "storeNotice")->text();
        // Rejecting ends the dialog's loop, so openDialog returns and the checks below run.
        controller->dialog()->reject();
    });
    controller->openDialog();
    QCOMPARE(shown, kPassword);
    QCOMPARE(notice, QStringLiteral("The password is kept in the desktop's secret store."));
    // Cancelled, nothing changes.
    QVERIFY(!bridge.publisher()->isStarted());
    QCOMPARE(m_secrets->value(settings.passwordKey()), kPassword);
}

void LabLinkDialogTest::linkStartsFromTheSavedSettings_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    // "shown" is only the start of the indicator's accessible name.
    QTest::newRow("stored password") << "127.0.0.1" << kPassword << "Lab link: connected to 127.0.0.1";
    QTest::newRow("wrong stored password") << "127.0.0.1"
                                           << "wrong"
                                           << "Lab link: not connected (refused: not authorised";
    QTest::newRow("unknown host") << "no-such-broker.invalid" << kPassword
                                  << "Lab link: not connected (not reachable: the host name is not known)";
}

void LabLinkDialogTest::linkStartsFromTheSavedSettings()
{
    QFETCH(QString, host);
    QFETCH(QString, stored);
    QFETCH(QString, shown);

    LabLinkSettings settings;
    settings.enabled = true;
    settings.broker.host = host;
    settings.broker.port = m_brokers.withPassword->port();
    settings.broker.user = kUser;
    // Settings and password are put in place before the controller exists, as at a program start.
    settings.save();
    m_secrets->insert(settings.passwordKey(), stored);

    RunRecorder recorder(m_dir.filePath(QStringLiteral("history.sqlite")), m_clock.function());
    LabLinkBridge bridge(&recorder);
    // The indicator follows the bridge; its accessible name holds the whole status text, never
    // shortened.
    LabLinkIndicator indicator(&bridge);
    const std::unique_ptr<LabLinkController> controller = controllerOn(bridge, true);
    // Reads the saved settings and the stored password, then starts the link from them.
    controller->startFromSettings();
    // The bottom row tells why, as the broker answered.
    QTRY_VERIFY2_WITH_TIMEOUT(indicator.accessibleName().startsWith(shown), qPrintable(indicator.accessibleName()),
                              kConnectMs);
}

void LabLinkDialogTest::withoutSecretStoreThePasswordIsAskedForAtStart()
{
    LabLinkSettings settings;
    settings.enabled = true;
    settings.broker.host = QStringLiteral("127.0.0.1");
    settings.broker.port = m_brokers.withPassword->port();
    settings.broker.user = kUser;
    // Saved, but with no password stored: the link must ask for it.
    settings.save();

    RunRecorder recorder(m_dir.filePath(QStringLiteral("history.sqlite")), m_clock.function());
    LabLinkBridge bridge(&recorder);
    {
        // Scoped, so this controller is destroyed at the closing brace and the next one starts as
        // after a restart, on the same bridge.
        const std::unique_ptr<LabLinkController> controller = controllerOn(bridge, false);
        QString asked;
        // Armed before startFromSettings, since the question it answers is modal.
        answerPasswordQuestion(kPassword, &asked);
        controller->startFromSettings();
        QTRY_VERIFY_WITH_TIMEOUT(bridge.publisher()->isConnected(), kConnectMs);
        QVERIFY2(asked.contains(QLatin1String("No secret store runs")), qPrintable(asked));
        QCOMPARE(controller->secretStoreState(), LabLinkDialog::SecretStoreState::Missing);
        // With no secret store the typed password is not stored anywhere the map shows.
        QVERIFY(m_secrets->isEmpty());

        // The dialog says so too, and offers the password of this session.
        QTimer::singleShot(0, [&controller] {
            QTRY_VERIFY(controller->dialog());
            QVERIFY(!field<QLabel>(*controller->dialog(), "storeNotice")->isHidden());
            QVERIFY(field<QLabel>(*controller->dialog(), "storeNotice")
                        ->text()
                        .startsWith(QLatin1String("No secret store runs on this desktop")));
            // The field offers the password typed at start, which this controller kept in memory.
            QCOMPARE(field<QLineEdit>(*controller->dialog(), "password")->text(), kPassword);
            controller->dialog()->reject();
        });
        controller->openDialog();
    }
    // The next start asks again; a question turned down leaves the link off, saying why.
    const std::unique_ptr<LabLinkController> controller = controllerOn(bridge, false);
    QString asked;
    // A null QString makes the helper cancel the question.
    answerPasswordQuestion(QString(), &asked);
    controller->startFromSettings();
    QTRY_VERIFY(!asked.isEmpty());
    QTRY_COMPARE(bridge.statusText(), QStringLiteral("Lab link: not connected (no password given)"));
    QVERIFY(!bridge.publisher()->isStarted());
}

void LabLinkDialogTest::pastRunsArePublishedFromTheDialog()
{
    const QString file = m_dir.filePath(QStringLiteral("past.sqlite"));
    RunRecorder recorder(file, m_clock.function());
    // Thirty RUNNING states one second apart, then FINISHED at run time 31: one complete past run
    // in the history.
    for (quint32 runTime = 1; runTime <= 30; ++runTime) {
        // The clock moves before each state, so every state gets a later time than the one before.
        m_clock.advance(1);
        recorder.recordState(QStringLiteral("SIM-0001"), machineState(RUNNING, runTime));
    }
    m_clock.advance(1);
    recorder.recordState(QStringLiteral("SIM-0001"), machineState(FINISHED, 31));

    LabLinkBridge bridge(&recorder);
    {
        // Default settings leave the link off, so the button to publish past runs is disabled and
        // the text says why. The scope ends this dialog before the next one is made.
        LabLinkDialog off(LabLinkSettings(), QString(), bridge.publisher(), &m_window);
        QVERIFY(!field<QPushButton>(off, "publishPastRuns")->isEnabled());
        QVERIFY2(off.pastRunsText().startsWith(QLatin1String("Switch the link on first")),
                 qPrintable(off.pastRunsText()));
    }
    LabBrokerSettings broker;
    broker.host = QStringLiteral("127.0.0.1");
    // The anonymous broker needs no user or password.
    broker.port = m_brokers.anonymous->port();
    bridge.start(broker);
    LabLinkDialog dialog(LabLinkSettings(), QString(), bridge.publisher(), &m_window);
    auto *publish = field<QPushButton>(dialog, "publishPastRuns");
    QVERIFY(publish->isEnabled());
    QTest::mouseClick(publish, Qt::LeftButton);
    // The first click queues the one finished run.
    QCOMPARE(dialog.pastRunsText(), QStringLiteral("1 past run(s) will be published as the link catches up."));
    QTest::mouseClick(publish, Qt::LeftButton);
    // A second click finds nothing left to queue, so a run is not queued twice.
    QCOMPARE(dialog.pastRunsText(), QStringLiteral("No past runs are left to publish."));
    QTRY_VERIFY_WITH_TIMEOUT(bridge.publisher()->isConnected(), kConnectMs);
    // All queued states have been sent once none are left waiting.
    QTRY_COMPARE_WITH_TIMEOUT(bridge.publisher()->waitingStateCount(), 0, kConnectMs);
}

QTEST_MAIN(LabLinkDialogTest)
#include "LabLinkDialogTest.moc"
