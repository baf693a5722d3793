// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The lab service's API over real HTTP: what the store and the live state hold,
// as a script reads it.
#include "labservice/LabHttpServer.h"
#include "labservice/LabRunPages.h"
#include "labservice/LabStore.h"
#include "record/DataLogWriter.h"

#include <httplib.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Shaped like a UUID, while the other two runs use short ids.
const QString kRun = QStringLiteral("0b7e9d4c-0000-4000-8000-000000000001");

// Every run is on the same machine and starts at 08:00 UTC on the given day in March; its protocol
// text is what the run JSON and the /protocol download return.
LabMessages::Run runOf(const QString &uuid, const QString &protocol, RunOutcome outcome, int day)
{
    LabMessages::Run run;
    run.summary.uuid = uuid;
    run.summary.machineSerial = QStringLiteral("SIM-0001");
    run.summary.machineName = QStringLiteral("Teaching Bench");
    run.summary.protocolName = protocol;
    run.summary.startedAt = QDateTime(QDate(2026, 3, day), QTime(8, 0), Qt::UTC);
    run.summary.outcome = outcome;
    run.summary.stateCount = 2;
    run.protocolText = "Name: " + protocol.toUtf8() + "\n";
    return run;
}

struct Reply
{
    int status = 0;
    QByteArray type;
    QByteArray body;
    QByteArray disposition;
    // A body that is not JSON gives an empty object, so value("error") is then empty.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// A client of the live stream on a thread of its own, keeping each event's data.
class LiveClient
{
public:
    // Reads the live stream until told to leave, splitting it into events at blank lines and
    // keeping only "data: " events as JSON objects.
    explicit LiveClient(int port)
    {
        m_thread = std::thread([this, port] {
            httplib::Client client("127.0.0.1", port);
            std::string pending;
            const httplib::Result result = client.Get("/api/v1/live", [&](const char *data, size_t length) {
                pending.append(data, length);
                // A chunk may hold part of an event or several events; what follows the last blank
                // line waits in pending for the next chunk.
                for (size_t end = pending.find("\n\n"); end != std::string::npos; end = pending.find("\n\n")) {
                    const std::string event = pending.substr(0, end);
                    pending.erase(0, end + 2);
                    if (event.rfind("data: ", 0) == 0) {
                        QMutexLocker locker(&m_lock);
                        // substr(6) drops the "data: " prefix.
                        m_events.append(QJsonDocument::fromJson(QByteArray::fromStdString(event.substr(6))).object());
                    }
                }
                // Leaving is checked only when a chunk arrives, so a client that has left stays
                // connected until the server next writes.
                return !m_leave;
            });
            QMutexLocker locker(&m_lock);
            // -1 when the request gave no result, for example after the receiver cancelled it.
            m_status = result ? result->status : -1;
        });
    }

    // join() waits until the stream thread returns, which needs another chunk or the end of the
    // connection.
    ~LiveClient()
    {
        m_leave = true;
        m_thread.join();
    }

    QList<QJsonObject> events()
    {
        QMutexLocker locker(&m_lock);
        return m_events;
    }

    // Called in QTRY loops from the test thread while the stream thread appends under the lock.
    int eventCount() { return events().size(); }

    // Leaves at its next event.
    void leave() { m_leave = true; }

private:
    std::thread m_thread;
    QMutex m_lock;
    QList<QJsonObject> m_events;
    int m_status = 0;
    std::atomic<bool> m_leave{false};
};

} // namespace

// One server without an access token serves every test here, over a store and live state filled
// once in initTestCase.
class LabHttpServerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pcsAndMachinesAreTheLiveState();
    void runsAreListedWithFilters_data();
    void runsAreListedWithFilters();
    void oneRunAndItsStates();
    void badRequestsAreAnswered_data();
    void badRequestsAreAnswered();
    void manyClientsAtOnce();
    void labPageIsServed();
    void runPagesAreServed_data();
    void runPagesAreServed();
    void runDownloads();
    void chartScriptIsDebians();
    void liveStreamTellsEveryChange();
    void liveStreamsAreCapped();

private:
    Reply get(const std::string &path);
    void freeLeftStreams();

    QTemporaryDir m_dir;
    LabLiveState m_live;
    std::unique_ptr<LabHttpServer> m_server;
};

// Fills the store with three runs (kRun on pc-a, complete, 2 March; r2 on pc-a, stopped, 3 March;
// r3 on pc-b, running, 4 March) and stores two states for kRun only.
void LabHttpServerTest::initTestCase()
{
    const LabStoreSettings settings = LabStoreSettings::sqlite(m_dir.filePath(QStringLiteral("lab.sqlite")));
    LabStore store(QStringLiteral("filler"));
    QVERIFY2(store.open(settings), qPrintable(store.errorText()));
    QVERIFY(store.saveRun(QStringLiteral("pc-a"), runOf(kRun, QStringLiteral("Colony"), RunOutcome::Complete, 2)));
    QVERIFY(store.saveRun(QStringLiteral("pc-a"),
                          runOf(QStringLiteral("r2"), QStringLiteral("qPCR"), RunOutcome::Stopped, 3)));
    QVERIFY(store.saveRun(QStringLiteral("pc-b"),
                          runOf(QStringLiteral("r3"), QStringLiteral("Colony"), RunOutcome::Running, 4)));
    RecordedState first;
    first.clockTime = QDateTime(QDate(2026, 3, 2), QTime(8, 0, 1, 125), Qt::UTC);
    first.runTime = 1;
    first.step = 1;
    first.cycle = 0;
    first.status = RUNNING;
    first.blockTemp = 94.5;
    first.lidTemp = 105;
    first.probeTemp = 93.75;
    // Copied from first, so step, cycle and the lid and probe temperatures repeat in the second
    // state.
    RecordedState second = first;
    second.clockTime = first.clockTime.addSecs(1);
    second.runTime = 2;
    second.status = FINISHED;
    second.error = HIGH_LID_TEMPERATURE;
    second.blockTemp = 0.1;
    // saveStates returns how many states it stored.
    QCOMPARE(store.saveStates(QStringLiteral("pc-a"), kRun, 0, {first, second}), 2);

    // pc-a's name contains markup characters and its time zone is Madrid; pc-b is offline and on
    // UTC.
    m_live.setOnline({true, QStringLiteral("pc-a"), QStringLiteral("bench <pc>"), QStringLiteral("1.6.0"),
                      QStringLiteral("Europe/Madrid")});
    m_live.setOnline(
        {false, QStringLiteral("pc-b"), QStringLiteral("office"), QStringLiteral("1.6.0"), QStringLiteral("UTC")});
    LabMachineState machine;
    machine.machine = QStringLiteral("SIM-0001");
    // Markup as a machine name shows whether the pages escape it or avoid writing it as HTML.
    machine.machineName = QStringLiteral("<script>alert(1)</script>");
    machine.status = RUNNING;
    machine.blockTemp = 72.5;
    machine.runUuid = kRun;
    m_live.setMachine(QStringLiteral("pc-a"), machine);

    // Built without an access argument; every request in this file sends no token and still
    // expects its status.
    m_server = std::make_unique<LabHttpServer>(settings, &m_live);
    QString error;
    QVERIFY2(m_server->listen(QStringLiteral("127.0.0.1"), 0, &error), qPrintable(error));
    QVERIFY(m_server->port() > 0);
}

void LabHttpServerTest::cleanupTestCase()
{
    m_server.reset();
}

// A failed request gives a Reply with status 0; missing headers read as empty.
Reply LabHttpServerTest::get(const std::string &path)
{
    httplib::Client client("127.0.0.1", m_server->port());
    const httplib::Result result = client.Get(path);
    if (!result)
        return Reply();
    return Reply{result->status, QByteArray::fromStdString(result->get_header_value("Content-Type")),
                 QByteArray::fromStdString(result->body),
                 QByteArray::fromStdString(result->get_header_value("Content-Disposition"))};
}

void LabHttpServerTest::pcsAndMachinesAreTheLiveState()
{
    const Reply pcs = get("/api/v1/pcs");
    QCOMPARE(pcs.status, 200);
    QCOMPARE(pcs.type, QByteArray("application/json"));
    const QJsonArray list = pcs.json().value("pcs").toArray();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).toObject().value("name").toString(), QStringLiteral("bench <pc>"));
    QCOMPARE(list.at(0).toObject().value("online").toBool(), true);
    QCOMPARE(list.at(1).toObject().value("online").toBool(), false);
    QCOMPARE(list.at(1).toObject().value("time_zone").toString(), QStringLiteral("UTC"));

    const QJsonArray machines = get("/api/v1/machines").json().value("machines").toArray();
    QCOMPARE(machines.size(), 1);
    const QJsonObject machine = machines.first().toObject();
    QCOMPARE(machine.value("pc").toString(), QStringLiteral("pc-a"));
    QCOMPARE(machine.value("pc_name").toString(), QStringLiteral("bench <pc>"));
    QCOMPARE(machine.value("pc_online").toBool(), true);
    // JSON carries a name as typed; escaping it is the page's business.
    QCOMPARE(machine.value("name").toString(), QStringLiteral("<script>alert(1)</script>"));
    QCOMPARE(machine.value("status").toString(), QStringLiteral("RUNNING"));
    QCOMPARE(machine.value("block_temp").toDouble(), 72.5);
    QCOMPARE(machine.value("run").toString(), kRun);
}

void LabHttpServerTest::runsAreListedWithFilters_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("runs");
    QTest::addColumn<int>("total");
    // Newest first by start time: r3 on 4 March, r2 on 3 March, then kRun.
    QTest::newRow("all, newest first") << QString() << QStringList{"r3", "r2", kRun} << 3;
    QTest::newRow("one PC") << "?pc=pc-a" << QStringList{"r2", kRun} << 2;
    QTest::newRow("machine by name") << "?machine=Teaching%20Bench" << QStringList{"r3", "r2", kRun} << 3;
    QTest::newRow("protocol and outcome") << "?protocol=Colony&outcome=complete" << QStringList{kRun} << 1;
    // Only r2 started on that day.
    QTest::newRow("day") << "?date=2026-03-03" << QStringList{"r2"} << 1;
    // With two per page, page 2 holds only the third run, kRun; total counts every match, not just
    // the page.
    QTest::newRow("second page") << "?per_page=2&page=2" << QStringList{kRun} << 3;
    // An empty page past the end is still 200, with total unchanged.
    QTest::newRow("past the end") << "?per_page=2&page=3" << QStringList() << 3;
    QTest::newRow("nothing matches") << "?pc=nobody" << QStringList() << 0;
}

void LabHttpServerTest::runsAreListedWithFilters()
{
    QFETCH(QString, query);
    QFETCH(QStringList, runs);
    QFETCH(int, total);
    const Reply reply = get("/api/v1/runs" + query.toStdString());
    QCOMPARE(reply.status, 200);
    QStringList got;
    const QJsonArray listed = reply.json().value("runs").toArray();
    for (const auto &run : listed)
        got << run.toObject().value("run").toString();
    QCOMPARE(got, runs);
    QCOMPARE(reply.json().value("total").toInt(), total);
}

void LabHttpServerTest::oneRunAndItsStates()
{
    // A single run's JSON includes its PC and its full protocol text.
    const QJsonObject run = get("/api/v1/runs/" + kRun.toStdString()).json();
    QCOMPARE(run.value("pc").toString(), QStringLiteral("pc-a"));
    QCOMPARE(run.value("outcome").toString(), QStringLiteral("complete"));
    QCOMPARE(run.value("protocol").toString(), QStringLiteral("Name: Colony\n"));
    // The start time comes out in UTC with milliseconds and a Z.
    QCOMPARE(run.value("started_at").toString(), QStringLiteral("2026-03-02T08:00:00.000Z"));
    QCOMPARE(run.value("state_count").toInt(), 2);
    // state_count is the summary's figure, stored_states the number of states actually stored;
    // both are 2 here.
    QCOMPARE(run.value("stored_states").toInt(), 2);

    const Reply csv = get("/api/v1/runs/" + kRun.toStdString() + "/states.csv");
    QCOMPARE(csv.status, 200);
    QVERIFY(csv.type.startsWith("text/csv"));
    // Rows end in CRLF; the first state has no error set and reads NO_ERROR.
    QCOMPARE(csv.body, QByteArray("seq,clock_time,run_time,step,cycle,status,error,block_temp,lid_temp,probe_temp\r\n"
                                  "0,2026-03-02T08:00:01.125Z,1,1,0,RUNNING,NO_ERROR,94.5,105,93.75\r\n"
                                  "1,2026-03-02T08:00:02.125Z,2,1,0,FINISHED,HIGH_LID_TEMPERATURE,0.1,105,93.75\r\n"));

    const QJsonObject json = get("/api/v1/runs/" + kRun.toStdString() + "/states.json").json();
    const QJsonArray states = json.value("states").toArray();
    QCOMPARE(states.size(), 2);
    QCOMPARE(states.at(1).toObject().value("seq").toInt(), 1);
    QCOMPARE(states.at(1).toObject().value("error").toString(), QStringLiteral("HIGH_LID_TEMPERATURE"));
    QCOMPARE(states.at(1).toObject().value("block_temp").toDouble(), 0.1);
    // A run without states answers with none.
    QCOMPARE(get("/api/v1/runs/r2/states.json").json().value("states").toArray().size(), 0);
}

void LabHttpServerTest::badRequestsAreAnswered_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown run") << "/api/v1/runs/nope" << 404;
    QTest::newRow("unknown run's states") << "/api/v1/runs/nope/states.csv" << 404;
    // r3 belongs to pc-b, so asking for it under pc-a finds nothing.
    QTest::newRow("run of another PC") << "/api/v1/runs/r3?pc=pc-a" << 404;
    QTest::newRow("unknown resource") << "/api/v1/lights" << 404;
    QTest::newRow("unknown states format") << "/api/v1/runs/" + kRun + "/states.xml" << 404;
    QTest::newRow("unknown outcome") << "/api/v1/runs?outcome=exploded" << 400;
    QTest::newRow("bad date") << "/api/v1/runs?date=2026-13-01" << 400;
    // Bad query values are refused with 400 rather than replaced with defaults.
    QTest::newRow("page zero") << "/api/v1/runs?page=0" << 400;
    QTest::newRow("page too large") << "/api/v1/runs?per_page=100000" << 400;
    QTest::newRow("page not a number") << "/api/v1/runs?page=two" << 400;
}

void LabHttpServerTest::badRequestsAreAnswered()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    const Reply reply = get(path.toStdString());
    QCOMPARE(reply.status, status);
    // Every error, 404 or 400, is JSON with an "error" text.
    QVERIFY(!reply.json().value("error").toString().isEmpty());
}

void LabHttpServerTest::manyClientsAtOnce()
{
    // More clients than worker threads, each worker reading through its own database connection.
    constexpr int kClients = LabHttpServer::kWorkerThreads * 2;
    constexpr int kRequestsEach = 10;
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    clients.reserve(kClients);
    const int port = m_server->port();
    for (int i = 0; i < kClients; ++i) {
        // Each thread uses its own client and counts only complete, correct answers; with 4 worker
        // threads, for example, 8 clients × 10 requests must give 80.
        clients.emplace_back([&answered, port] {
            httplib::Client client("127.0.0.1", port);
            // A connection waits its turn in the queue; on a busy machine, longer than the default 5 s.
            client.set_read_timeout(60, 0);
            for (int request = 0; request < kRequestsEach; ++request) {
                const httplib::Result result = client.Get("/api/v1/runs/" + kRun.toStdString() + "/states.json");
                if (result && result->status == 200 &&
                    QJsonDocument::fromJson(QByteArray::fromStdString(result->body))
                            .object()
                            .value("states")
                            .toArray()
                            .size() == 2)
                    ++answered;
            }
        });
    }
    for (std::thread &client : clients)
        client.join();
    // Any refused, timed-out or short answer leaves the count below the total.
    QCOMPARE(answered.load(), kClients * kRequestsEach);
}

void LabHttpServerTest::labPageIsServed()
{
    const Reply page = get("/");
    QCOMPARE(page.status, 200);
    QCOMPARE(page.type, QByteArray("text/html; charset=utf-8"));
    // The page receives its data from the live stream, not from the HTML the server sends.
    QVERIFY(page.body.contains("new EventSource(\"/api/v1/live\")"));
    // Wire texts reach the screen only through textContent, never as markup.
    QVERIFY(page.body.contains("textContent"));
    QVERIFY(!page.body.contains("innerHTML"));
    QVERIFY(!page.body.contains("outerHTML"));
    QVERIFY(!page.body.contains("insertAdjacentHTML"));
    QVERIFY(!page.body.contains("document.write"));
    // The machine name from the live state must not appear as markup in the page.
    QVERIFY(!page.body.contains("<script>alert(1)</script>"));
}

void LabHttpServerTest::runPagesAreServed_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("shows");
    QTest::newRow("every run") << "/runs" << 200 << QByteArray("fetch(url");
    QTest::newRow("one run") << "/runs/" + kRun << 200 << QByteArray("<script src=\"/chart.js\"></script>");
    QTest::newRow("one run of its PC") << "/runs/" + kRun + "?pc=pc-a" << 200 << QByteArray("new Chart(");
    // The run id is echoed inside <code>.
    QTest::newRow("unknown run") << "/runs/nope" << 404 << QByteArray("The lab holds no run <code>nope</code>");
    QTest::newRow("run of another PC") << "/runs/r3?pc=pc-a" << 404 << QByteArray("No such run");
    // The decoded id is echoed escaped, so no img element appears.
    QTest::newRow("unknown run with markup") << "/runs/%3Cimg%20src=x%20onerror=alert(1)%3E" << 404
                                             << QByteArray("<code>&lt;img src=x onerror=alert(1)&gt;</code>");
}

void LabHttpServerTest::runPagesAreServed()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, shows);
    const Reply page = get(path.toStdString());
    QCOMPARE(page.status, status);
    QCOMPARE(page.type, QByteArray("text/html; charset=utf-8"));
    QVERIFY2(page.body.contains(shows), page.body.constData());
    // Every run page, found or not, links back to the lab page.
    QVERIFY(page.body.contains("<a href=\"/\">"));
    // Neither markup-writing calls nor an <img> tag may appear, including one echoed from the
    // address.
    for (const char *markupWriter : {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "<img"})
        QVERIFY2(!page.body.contains(markupWriter), markupWriter);
}

void LabHttpServerTest::runDownloads()
{
    // The clock column counts from midnight on the PC, in Madrid an hour ahead of UTC in March.
    const Reply data = get("/runs/" + kRun.toStdString() + "/data.csv");
    QCOMPARE(data.status, 200);
    QVERIFY(data.type.startsWith("text/csv"));
    QCOMPARE(data.disposition, QByteArray("attachment; filename=\"Teaching_Bench-20260302-0900-data.csv\""));
    // 08:00:01.125 UTC is 09:00:01.125 in Madrid, so 9 × 3600 + 1.125 = 32401.125; the file name
    // uses that local start, 0900, and the machine name with its space replaced by an underscore.
    QCOMPARE(data.body, QByteArray("system_time(secs),time(secs),block_temp(C),lid_temp(C),probe1_temp(C)\r\n"
                                   "32401.125000,1.000000,94.500000,105.000000,93.750000\r\n"
                                   "32402.125000,2.000000,0.100000,105.000000,93.750000\r\n"));
    // A PC the service has not heard from counts in UTC.
    const Reply other = get("/runs/r3/data.csv");
    QCOMPARE(other.status, 200);
    // r3 has no stored states, so the file holds only the header.
    QCOMPARE(other.body, QByteArray(DataLogWriter::kHeader));
    QCOMPARE(other.disposition, QByteArray("attachment; filename=\"Teaching_Bench-20260304-0800-data.csv\""));

    const Reply protocol = get("/runs/" + kRun.toStdString() + "/protocol");
    QCOMPARE(protocol.status, 200);
    QCOMPARE(protocol.body, QByteArray("Name: Colony\n"));
    // The protocol file is named after the protocol, with .plf.
    QCOMPARE(protocol.disposition, QByteArray("attachment; filename=\"Colony.plf\""));

    // Missing runs and runs of another PC get a JSON error and no Content-Disposition, so a
    // browser does not save the error as a file.
    for (const std::string path : {"/runs/nope/data.csv", "/runs/nope/protocol", "/runs/r3/data.csv?pc=pc-a"}) {
        const Reply missing = get(path);
        QCOMPARE(missing.status, 404);
        QVERIFY(!missing.json().value("error").toString().isEmpty());
        QVERIFY(missing.disposition.isEmpty());
    }
}

void LabHttpServerTest::chartScriptIsDebians()
{
    // The script served must be the installed file byte for byte, and that file must be Chart.js
    // version 3.
    QFile installed(QString::fromLatin1(LabRunPages::kChartScriptFile));
    QVERIFY2(installed.open(QIODevice::ReadOnly), "libjs-chart.js is not installed");
    const Reply script = get(LabRunPages::kChartScriptRoute);
    QCOMPARE(script.status, 200);
    QVERIFY(script.type.startsWith("text/javascript"));
    QCOMPARE(script.body, installed.readAll());
    QVERIFY(script.body.contains("Chart.js v3."));
}

void LabHttpServerTest::liveStreamTellsEveryChange()
{
    LiveClient client(m_server->port());
    // A new client gets one event at once, holding the state as it stands.
    QTRY_COMPARE_WITH_TIMEOUT(client.eventCount(), 1, 5000);
    const QJsonObject first = client.events().first();
    QCOMPARE(first.value("pcs").toArray().size(), 2);
    QCOMPARE(first.value("machines").toArray().first().toObject().value("name").toString(),
             QStringLiteral("<script>alert(1)</script>"));

    LabMachineState faulted = LabMachineState();
    faulted.machine = QStringLiteral("SIM-0002");
    faulted.machineName = QStringLiteral("Second");
    faulted.status = PAUSED;
    faulted.error = HIGH_BLOCK_TEMPERATURE;
    // A machine on offline pc-b must bring a second event listing both machines, the new one with
    // its error and pc_online false.
    m_live.setMachine(QStringLiteral("pc-b"), faulted);
    QTRY_COMPARE_WITH_TIMEOUT(client.eventCount(), 2, 5000);
    const QJsonArray machines = client.events().last().value("machines").toArray();
    QCOMPARE(machines.size(), 2);
    QCOMPARE(machines.at(1).toObject().value("error").toString(), QStringLiteral("HIGH_BLOCK_TEMPERATURE"));
    QCOMPARE(machines.at(1).toObject().value("pc_online").toBool(), false);
    client.leave();
    // Makes the server write to the stream once more, so it closes it now that the client has
    // left.
    freeLeftStreams();
}

void LabHttpServerTest::liveStreamsAreCapped()
{
    std::vector<std::unique_ptr<LiveClient>> clients;
    clients.reserve(LabHttpServer::kMaxLiveStreams);
    // Fills every place; each waits for its first event, so the server has taken all of them
    // before the extra request.
    for (int i = 0; i < LabHttpServer::kMaxLiveStreams; ++i)
        clients.push_back(std::make_unique<LiveClient>(m_server->port()));
    for (const auto &client : clients)
        QTRY_COMPARE_WITH_TIMEOUT(client->eventCount(), 1, 5000);
    // One stream more is refused, and the API still answers beside the open streams.
    const Reply refused = get("/api/v1/live");
    QCOMPARE(refused.status, 503);
    // Open streams must not hold up ordinary requests.
    QCOMPARE(get("/api/v1/pcs").status, 200);

    // Each client leaves before it is destroyed, and the changes that follow make the server
    // write, so the threads can return and the places are freed.
    for (const auto &client : clients)
        client->leave();
    clients.clear();
    freeLeftStreams();
    // Their places are free again.
    LiveClient again(m_server->port());
    // A new stream is accepted once the old ones are closed.
    QTRY_COMPARE_WITH_TIMEOUT(again.eventCount(), 1, 5000);
    again.leave();
    freeLeftStreams();
}

void LabHttpServerTest::freeLeftStreams()
{
    // A stream whose client left is closed at the first write that fails: the
    // first after the client left may still go into the system's buffer.
    for (int change = 0; change < 2; ++change) {
        // The same offline state for pc-b is set each time; it counts as a change that the server
        // sends to every open stream.
        m_live.setOnline(
            {false, QStringLiteral("pc-b"), QStringLiteral("office"), QStringLiteral("1.6.0"), QStringLiteral("UTC")});
        // Three gather periods give the server time to gather the change and write it before the
        // next one.
        QTest::qWait(3 * LabHttpServer::kStreamGatherMs);
    }
}

QTEST_GUILESS_MAIN(LabHttpServerTest)
#include "LabHttpServerTest.moc"
