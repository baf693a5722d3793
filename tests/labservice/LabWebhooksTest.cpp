// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The webhooks against a local HTTP receiver, over a real SQLite store: each
// event told once, a failing receiver tried again, nothing told twice after a
// restart, and what happened while the service was down told when it is back.
#include "labservice/LabWebhooks.h"
#include "labservice/LabStore.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Drives LabWebhooks against Receiver, an in-process cpp-httplib server on a loopback port that
// records every POST and answers according to a plan. For each event kind, happen writes into a
// fresh SQLite LabStore the messages that make one event and returns the key that event should
// get. Tests then call tellNew, or only start, and wait with QTRY until the receiver has the
// expected requests, comparing the keys it got. A message handler installed for the whole run
// copies warnings into g_warnings, which init clears before each test, so tests can check what was
// logged and that the secret never appears.
const QString kPc = QStringLiteral("4a1c0000-0000-4000-8000-00000000bench");
const QString kMachine = QStringLiteral("SIM-0001");
// The secret part of a webhook's URL, which no log line may show.
const QString kSecret = QStringLiteral("T000-B000-s3cr3t");
// The longest any wait for a delivery may take.
constexpr int kWaitMs = 10000;
// Short retry delays so the failing-receiver rows finish quickly. They are passed to
// setRetryDelays.
constexpr int kShortRetryMs = 20;
constexpr int kShortRetryCapMs = 80;

// The event kinds as they appear in the body's "kind" field and as the first part of a key.
const QString kRunComplete = QStringLiteral("run_complete");
const QString kFault = QStringLiteral("fault");
const QString kUnplugged = QStringLiteral("unplugged");
const QString kPcOffline = QStringLiteral("pc_offline");

QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

// Keeps the text of each warning, then forwards every message to the handler that was in place, so
// the output still appears. initTestCase has to have set g_previousHandler first.
void keepWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
    g_previousHandler(type, context, message);
}

// A chat room's incoming webhook: takes POSTs on a free port of this computer,
// answering each with the next planned answer, then with 200.
class Receiver
{
public:
    struct Answer
    {
        // The answer given once the plan has run out: 200 at once.
        int status = 200;
        // How long it keeps the sender waiting before it answers.
        int delayMs = 0;
    };

    struct Request
    {
        QString path;
        QJsonObject body;
        QByteArray contentType;
    };

    explicit Receiver(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : m_server(std::move(server))
    {
        // Runs on the server's thread. The request is recorded under the lock before the delay, so
        // a POST the sender gave up on still counts. The sleep is outside the lock, so requests()
        // is not held up.
        m_server->Post(".*", [this](const httplib::Request &request, httplib::Response &response) {
            Answer answer;
            {
                QMutexLocker lock(&m_mutex);
                m_requests.append({QString::fromStdString(request.path),
                                   QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object(),
                                   QByteArray::fromStdString(request.get_header_value("Content-Type"))});
                if (!m_plan.isEmpty())
                    answer = m_plan.takeFirst();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
            response.status = answer.status;
            response.set_content("ok", "text/plain");
        });
        // Picks a free loopback port. isListening treats a non-positive result as failure.
        m_port = m_server->bind_to_any_port("127.0.0.1");
        // The server listens on its own thread because the test's thread has to run Qt's event
        // loop for the sender.
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
    }

    ~Receiver()
    {
        // The server has to stop before join can return, because listen_after_bind only ends when
        // the server stops.
        m_server->stop();
        m_thread.join();
    }

    bool isListening() const { return m_port > 0; }

    // Replaces whatever is left of the plan. Requests made later take answers from its front.
    void plan(const QVector<Answer> &answers)
    {
        QMutexLocker lock(&m_mutex);
        m_plan = answers;
    }

    QUrl url(const QString &room, const QString &scheme = QStringLiteral("http")) const
    {
        // The path is /hooks/room/secret. With "https" it suits an SSLServer receiver.
        return QUrl(QStringLiteral("%1://127.0.0.1:%2/hooks/%3/%4").arg(scheme).arg(m_port).arg(room, kSecret));
    }

    QVector<Request> requests(const QString &room = QString()) const
    {
        QMutexLocker lock(&m_mutex);
        QVector<Request> matching;
        for (const Request &request : m_requests) {
            // The prefix ends with a slash, so the room "chat" does not also match a room
            // "chatter". An empty room matches every request.
            if (room.isEmpty() || request.path.startsWith(QStringLiteral("/hooks/%1/").arg(room)))
                matching.append(request);
        }
        return matching;
    }

    // The keys of the events received for the room, in the order they came.
    QStringList keys(const QString &room) const
    {
        QStringList keys;
        for (const Request &request : requests(room))
            keys << request.body.value(QStringLiteral("cyclora")).toObject().value(QStringLiteral("key")).toString();
        return keys;
    }

private:
    // Held by pointer so the constructor can take an httplib::SSLServer in place of a plain
    // server.
    std::unique_ptr<httplib::Server> m_server;
    int m_port = -1;
    std::thread m_thread;
    // Mutable so the const readers can lock it.
    mutable QMutex m_mutex;
    QVector<Request> m_requests;
    QVector<Answer> m_plan;
};

RecordedState stateAt(qint64 seq, const QDateTime &time, Error error = NO_ERROR)
{
    RecordedState state;
    // The clocks of a run's states are seq milliseconds apart from the given time.
    state.clockTime = time.addMSecs(seq);
    state.runTime = quint32(seq);
    state.step = 1;
    state.status = RUNNING;
    state.error = error;
    state.blockTemp = 94.5;
    state.lidTemp = 105.0;
    state.probeTemp = 93.75;
    return state;
}

LabMessages::Run runOf(const QString &uuid, RunOutcome outcome, qint64 stateCount, const QDateTime &end)
{
    LabMessages::Run run;
    run.summary.uuid = uuid;
    run.summary.machineSerial = kMachine;
    run.summary.machineName = QStringLiteral("Teaching Bench");
    run.summary.protocolName = QStringLiteral("Colony PCR");
    // The run starts an hour before end. A Running run gets no end.
    run.summary.startedAt = end.addSecs(-3600);
    run.summary.endedAt = outcome == RunOutcome::Running ? QDateTime() : end;
    run.summary.outcome = outcome;
    run.summary.stateCount = stateCount;
    return run;
}

// Takes into the store what the PC publishes when the event of `kind` happens
// now in `run`, as the lab service does; the key the event gets.
QString happen(LabStore &store, const QString &kind, const QString &run)
{
    // Each step returns an empty string on failure, so callers can read an empty key as "see
    // errorText". The messages use the current time, so events made here fall after a webhook
    // first seen earlier.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    LabMessages::Online online;
    online.pc = kPc;
    online.name = QStringLiteral("bench-pc");
    // The PC record comes first, so the event can show its name, pcName.
    if (!store.savePc(online))
        return QString();
    const bool complete = kind == kRunComplete;
    // Only run_complete gets a Complete summary. The other kinds leave the run open, which
    // pc_offline needs for its event.
    if (!store.saveRun(kPc, runOf(run, complete ? RunOutcome::Complete : RunOutcome::Running, 3, now)))
        return QString();
    // Three states: for a fault, seq 1 carries it, and seq 2 clears it.
    const QVector<RecordedState> states = {
        stateAt(0, now), stateAt(1, now, kind == kFault ? HIGH_BLOCK_TEMPERATURE : NO_ERROR), stateAt(2, now)};
    // Only a negative count is an error. 0 means a repeat, so happen can be called again with the
    // same messages.
    if (store.saveStates(kPc, run, 0, states) < 0)
        return QString();
    if (kind == kUnplugged) {
        LabMessages::Event event;
        event.kind = LabMessages::EventKind::Unplugged;
        event.machine = kMachine;
        event.machineName = QStringLiteral("Teaching Bench");
        event.runUuid = run;
        event.seq = 2;
        event.time = now;
        if (!store.savePcEvent(kPc, event))
            return QString();
    }
    if (kind == kPcOffline) {
        online.online = false;
        if (!store.savePc(online))
            return QString();
    }
    // Run-level events take the last seq, 2, and a fault takes the seq of its own state, 1.
    const QHash<QString, qint64> seqs = {{kRunComplete, 2}, {kFault, 1}, {kUnplugged, 2}, {kPcOffline, 2}};
    // The key is kind, PC, run and seq joined by colons, the form the store's events use.
    return QStringLiteral("%1:%2:%3:%4").arg(kind, kPc, run).arg(seqs.value(kind));
}

// Until the clock has passed every time the store gave so far: a webhook first seen from now on.
void waitForClockToMove()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Spins Qt's event loop until the millisecond clock has moved, so anything recorded next is
    // strictly later than what came before.
    QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() > now);
}

} // namespace

class LabWebhooksTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void eachEventIsToldOnce_data();
    void eachEventIsToldOnce();
    void failingWebhookIsTriedAgain_data();
    void failingWebhookIsTriedAgain();
    void retryWaitDoublesUpToItsCap_data();
    void retryWaitDoublesUpToItsCap();
    void nothingIsToldAgainAfterRestart();
    void whatHappenedWhileDownIsTold();
    void httpsWebhookIsTold();

private:
    LabStoreSettings freshDatabase();

    QTemporaryDir m_dir;
    int m_databases = 0;
};

void LabWebhooksTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Installed once for the whole run and put back in cleanupTestCase.
    g_previousHandler = qInstallMessageHandler(keepWarnings);
}

void LabWebhooksTest::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
}

void LabWebhooksTest::init()
{
    g_warnings.clear();
}

LabStoreSettings LabWebhooksTest::freshDatabase()
{
    // Only SQLite here: a new numbered file in the temporary directory for each call.
    return LabStoreSettings::sqlite(m_dir.filePath(QStringLiteral("lab_%1.sqlite").arg(++m_databases)));
}

void LabWebhooksTest::eachEventIsToldOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("run complete") << kRunComplete << QStringLiteral("complete");
    QTest::newRow("fault") << kFault << QStringLiteral("HIGH_BLOCK_TEMPERATURE");
    QTest::newRow("unplugged") << kUnplugged << QStringLiteral("unplugged");
    QTest::newRow("PC offline") << kPcOffline << QStringLiteral("offline");
}

void LabWebhooksTest::eachEventIsToldOnce()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    Receiver receiver;
    QVERIFY(receiver.isListening());
    LabStore store(QStringLiteral("service"));
    QVERIFY2(store.open(freshDatabase()), qPrintable(store.errorText()));
    LabWebhooks webhooks(&store, {{QStringLiteral("chat"), receiver.url(QStringLiteral("chat"))}});
    // Starts the sender. Events are sent once tellNew is called.
    QVERIFY(webhooks.start());

    const QString run = QStringLiteral("0b7e9d4c-0000-4000-8000-000000000001");
    const QString key = happen(store, kind, run);
    QVERIFY2(!key.isEmpty(), qPrintable(store.errorText()));
    // The first happen has to make at least one new event.
    QVERIFY(store.takeNewEventCount() > 0);
    webhooks.tellNew();
    // The wait spins the event loop, which the sender needs for its network reply.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.requests().size(), 1, kWaitMs);

    const Receiver::Request told = receiver.requests().first();
    QCOMPARE(told.contentType, QByteArray("application/json"));
    const QString text = told.body.value(QStringLiteral("text")).toString();
    for (const QString &part :
         {says, key, QStringLiteral("Teaching Bench"), QStringLiteral("bench-pc"), QStringLiteral("Colony PCR")})
        QVERIFY2(text.contains(part), qPrintable(QStringLiteral("%1 lacks %2").arg(text, part)));
    const QJsonObject event = told.body.value(QStringLiteral("cyclora")).toObject();
    QCOMPARE(event.value(QStringLiteral("kind")).toString(), kind);
    QCOMPARE(event.value(QStringLiteral("key")).toString(), key);
    QCOMPARE(event.value(QStringLiteral("pc")).toString(), kPc);
    QCOMPARE(event.value(QStringLiteral("pc_name")).toString(), QStringLiteral("bench-pc"));
    QCOMPARE(event.value(QStringLiteral("machine")).toString(), kMachine);
    QCOMPARE(event.value(QStringLiteral("machine_name")).toString(), QStringLiteral("Teaching Bench"));
    QCOMPARE(event.value(QStringLiteral("run")).toString(), run);
    QCOMPARE(event.value(QStringLiteral("protocol")).toString(), QStringLiteral("Colony PCR"));
    QCOMPARE(event.value(QStringLiteral("error")).toString(),
             kind == kFault ? QStringLiteral("HIGH_BLOCK_TEMPERATURE") : QStringLiteral("NO_ERROR"));
    // The time is sent as ISO 8601 with milliseconds.
    QVERIFY(QDateTime::fromString(event.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs).isValid());

    // The same messages taken in again make no new event; the next event is told after the first alone.
    QCOMPARE(happen(store, kind, run), key);
    QCOMPARE(store.takeNewEventCount(), 0);
    const QString next = happen(store, kind, QStringLiteral("0b7e9d4c-0000-4000-8000-000000000002"));
    webhooks.tellNew();
    QTRY_COMPARE_WITH_TIMEOUT(receiver.requests().size(), 2, kWaitMs);
    QCOMPARE(receiver.keys(QStringLiteral("chat")), QStringList({key, next}));
}

void LabWebhooksTest::failingWebhookIsTriedAgain_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("reason");
    QTest::newRow("server error") << 500 << 0 << QStringLiteral("HTTP status 500");
    QTest::newRow("not found") << 404 << 0 << QStringLiteral("HTTP status 404");
    // A 1000 ms delay against the 300 ms timeout set in the test, so the sender gives up.
    QTest::newRow("no answer in time") << 200 << 1000 << QStringLiteral("no answer in time");
}

void LabWebhooksTest::failingWebhookIsTriedAgain()
{
    QFETCH(int, status);
    QFETCH(int, delayMs);
    QFETCH(QString, reason);
    Receiver receiver;
    // Two failures, then the default 200, so delivery succeeds on the third try.
    receiver.plan({{status, delayMs}, {status, delayMs}});
    LabStore store(QStringLiteral("service"));
    QVERIFY2(store.open(freshDatabase()), qPrintable(store.errorText()));
    LabWebhooks webhooks(&store, {{QStringLiteral("chat"), receiver.url(QStringLiteral("chat"))}});
    webhooks.setRetryDelays(kShortRetryMs, kShortRetryCapMs);
    webhooks.setTimeout(300);
    QSignalSpy failed(&webhooks, &LabWebhooks::failed);
    QSignalSpy told(&webhooks, &LabWebhooks::told);
    QVERIFY(webhooks.start());
    const QString key = happen(store, kFault, QStringLiteral("run-1"));
    webhooks.tellNew();

    QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, kWaitMs);
    QCOMPARE(failed.size(), 2);
    // The failed signal's third argument is the reason. The told signal's second argument is the
    // event's key.
    QCOMPARE(failed.first().at(2).toString(), reason);
    // Tried again with the same event, until the receiver took it: a timed-out POST may have reached it too.
    QCOMPARE(receiver.keys(QStringLiteral("chat")), QStringList({key, key, key}));
    QCOMPARE(told.first().at(1).toString(), key);

    // The failures are logged under the webhook's name, never with its secret URL.
    const QStringList failures = g_warnings.filter(QStringLiteral("Webhook chat failed"));
    QCOMPARE(failures.size(), 2);
    QVERIFY2(failures.first().contains(key) && failures.first().contains(reason), qPrintable(failures.first()));
    // The secret part of the URL appears in no warning.
    for (const QString &warning : qAsConst(g_warnings))
        QVERIFY2(!warning.contains(kSecret), qPrintable(warning));
}

void LabWebhooksTest::retryWaitDoublesUpToItsCap_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("waitMs");
    QTest::newRow("first") << 1 << LabWebhooks::kFirstRetryMs;
    QTest::newRow("second") << 2 << 2 * LabWebhooks::kFirstRetryMs;
    QTest::newRow("fourth") << 4 << 8 * LabWebhooks::kFirstRetryMs;
    QTest::newRow("capped") << 10 << LabWebhooks::kMaxRetryMs;
    // A failure count far past the point where the doubling passes the cap still has to give
    // exactly the cap.
    QTest::newRow("far past the cap") << 100000 << LabWebhooks::kMaxRetryMs;
}

void LabWebhooksTest::retryWaitDoublesUpToItsCap()
{
    QFETCH(int, failures);
    QFETCH(int, waitMs);
    // Worked from the rows: after n failures the wait is the first wait times 2 to the power n -
    // 1, so 4 failures give 8 times the first, and it never exceeds the cap.
    QCOMPARE(LabWebhooks::retryDelay(failures, LabWebhooks::kFirstRetryMs, LabWebhooks::kMaxRetryMs), waitMs);
}

void LabWebhooksTest::nothingIsToldAgainAfterRestart()
{
    Receiver receiver;
    const LabStoreSettings database = freshDatabase();
    const QList<LabWebhookTarget> targets = {{QStringLiteral("chat"), receiver.url(QStringLiteral("chat"))}};
    QString first;
    {
        LabStore store(QStringLiteral("service"));
        QVERIFY2(store.open(database), qPrintable(store.errorText()));
        LabWebhooks webhooks(&store, targets.toVector());
        QVERIFY(webhooks.start());
        first = happen(store, kRunComplete, QStringLiteral("run-1"));
        webhooks.tellNew();
        QTRY_COMPARE_WITH_TIMEOUT(receiver.requests().size(), 1, kWaitMs);
    }
    LabStore store(QStringLiteral("restarted"));
    QVERIFY2(store.open(database), qPrintable(store.errorText()));
    LabWebhooks webhooks(&store, targets.toVector());
    QVERIFY(webhooks.start());
    // The broker hands the retained summary in again after the restart.
    QCOMPARE(happen(store, kRunComplete, QStringLiteral("run-1")), first);
    const QString next = happen(store, kFault, QStringLiteral("run-2"));
    webhooks.tellNew();
    QTRY_COMPARE_WITH_TIMEOUT(receiver.requests().size(), 2, kWaitMs);
    // Exactly two POSTs after the restart: the first run's end once, then the new fault.
    QCOMPARE(receiver.keys(QStringLiteral("chat")), QStringList({first, next}));
}

// Events that happened while the service was down come in with the queued
// messages: a webhook known before tells them; one first seen after does not
// get the lab's history, only what happens from its start on.
void LabWebhooksTest::whatHappenedWhileDownIsTold()
{
    Receiver receiver;
    const LabStoreSettings database = freshDatabase();
    const LabWebhookTarget chat{QStringLiteral("chat"), receiver.url(QStringLiteral("chat"))};
    const LabWebhookTarget late{QStringLiteral("late"), receiver.url(QStringLiteral("late"))};
    LabStore store(QStringLiteral("service"));
    QVERIFY2(store.open(database), qPrintable(store.errorText()));
    {
        // Starting this sender only registers "chat", giving it a first-seen time, before the
        // events below.
        LabWebhooks webhooks(&store, {chat});
        QVERIFY(webhooks.start());
    }
    // The events that follow are recorded strictly after chat was first seen.
    waitForClockToMove();
    QStringList whileDown;
    // The PC goes offline first: later, with the other runs open, it would tell of them too.
    for (const QString &kind : {kPcOffline, kRunComplete, kFault, kUnplugged})
        whileDown << happen(store, kind, QStringLiteral("run-") + kind);
    // late is first seen strictly after every event made while the service was down.
    waitForClockToMove();

    LabWebhooks webhooks(&store, {chat, late});
    // No tellNew is called: starting alone sends what is untold for "chat" since it was first
    // seen.
    QVERIFY(webhooks.start());
    QTRY_COMPARE_WITH_TIMEOUT(receiver.requests(QStringLiteral("chat")).size(), whileDown.size(), kWaitMs);
    QStringList told = receiver.keys(QStringLiteral("chat"));
    told.sort();
    whileDown.sort();
    // Sorted, because the order of the backlog is not checked.
    QCOMPARE(told, whileDown);

    const QString after = happen(store, kFault, QStringLiteral("run-after"));
    webhooks.tellNew();
    QTRY_COMPARE_WITH_TIMEOUT(receiver.requests(QStringLiteral("late")).size(), 1, kWaitMs);
    // "late" gets only the event made after its start, none of the backlog.
    QCOMPARE(receiver.keys(QStringLiteral("late")), QStringList({after}));
    // "chat" gets the new event too, one more than its backlog.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.requests(QStringLiteral("chat")).size(), whileDown.size() + 1, kWaitMs);
}

// Chat services take webhooks over HTTPS only: Qt's OpenSSL speaks it, with the system's trusted authorities.
void LabWebhooksTest::httpsWebhookIsTold()
{
    QVERIFY2(QSslSocket::supportsSsl(), "Qt has no OpenSSL");
    const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
    const QString key = m_dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), cert});
    QVERIFY(openssl.waitForFinished(kWaitMs));
    QCOMPARE(openssl.exitCode(), 0);
    // The test's own authority stands in for the ones a chat service's certificate comes from.
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    const QSslConfiguration original = trusting;
    trusting.addCaCertificates(QSslCertificate::fromPath(cert));
    QSslConfiguration::setDefaultConfiguration(trusting);

    // The same receiver, over TLS with the new certificate and key.
    Receiver receiver(
        std::make_unique<httplib::SSLServer>(cert.toLocal8Bit().constData(), key.toLocal8Bit().constData()));
    QVERIFY(receiver.isListening());
    LabStore store(QStringLiteral("service"));
    QVERIFY2(store.open(freshDatabase()), qPrintable(store.errorText()));
    LabWebhooks webhooks(&store,
                         {{QStringLiteral("chat"), receiver.url(QStringLiteral("chat"), QStringLiteral("https"))}});
    QSignalSpy told(&webhooks, &LabWebhooks::told);
    QVERIFY(webhooks.start());
    const QString event = happen(store, kRunComplete, QStringLiteral("run-1"));
    webhooks.tellNew();
    // wait returns false if told was emitted before it started, so the size check covers a
    // delivery that was already done.
    const bool wasTold = told.wait(kWaitMs) || told.size() == 1;
    // The default configuration is put back before the verdict, so a failure here does not leave
    // it trusting the test's certificate.
    QSslConfiguration::setDefaultConfiguration(original);
    // On failure the collected warnings show why the delivery failed.
    QVERIFY2(wasTold, qPrintable(g_warnings.join(QLatin1Char('\n'))));
    QCOMPARE(receiver.keys(QStringLiteral("chat")), QStringList({event}));
}

QTEST_GUILESS_MAIN(LabWebhooksTest)
#include "LabWebhooksTest.moc"
