// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// cyclora-lab as a user runs it: its answers to the command line, and a run
// published through a real broker read back from its API, across a restart.
#include "lab/LabMessages.h"
#include "lab/MosquittoBroker.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kPc = QStringLiteral("4a1c0000-0000-4000-8000-0000000000aa");
const QString kRun = QStringLiteral("0b7e9d4c-0000-4000-8000-0000000000aa");
// The bound on every wait for the child process and on each QTRY poll; starting the program,
// connecting to the broker and the first subscribe must all fit inside it.
constexpr int kWaitMs = 15000;

// Builds the run's summary for kPc and kRun, with stateCount as the number of states the PC claims
// for the run; the test sends 100 first and 150 while the service is down, and expects state_count
// to follow the later one.
QByteArray summary(qint64 stateCount)
{
    LabMessages::Run run;
    run.summary.uuid = kRun;
    run.summary.machineSerial = QStringLiteral("SIM-0001");
    run.summary.machineName = QStringLiteral("Teaching Bench");
    run.summary.protocolName = QStringLiteral("Colony PCR");
    run.summary.startedAt = QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);
    run.summary.stateCount = stateCount;
    return LabMessages::runPayload(kPc, run);
}

// Builds one states message for seqs first to first+count-1, each stamped one second per seq past
// the run's start and with runTime equal to its seq; batch(50, 50) carries seqs 50 to 99, so
// calling it twice with the same first makes an exact repeat.
QByteArray batch(qint64 first, int count)
{
    QVector<RecordedState> states;
    for (qint64 seq = first; seq < first + count; ++seq) {
        RecordedState state;
        state.clockTime = QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC).addSecs(seq);
        state.runTime = quint32(seq);
        state.status = RUNNING;
        state.blockTemp = 95;
        states.append(state);
    }
    // The batch names first as its starting seq; the states in it follow on from that seq in a
    // row.
    return LabMessages::runStatesPayload(kPc, kRun, QStringLiteral("SIM-0001"), first, states);
}

} // namespace

// Runs the built program at LAB_SERVICE_PATH as a child process and judges it only from outside:
// exit codes, printed text and answers on its HTTP API.
class LabServiceProgramTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a locale for LANG, the arguments, the exit code expected and a piece of text
    // the joined output must contain; the refused arguments expect 2, the unreadable certificate
    // and unusable database expect 1.
    void commandLine_data();
    void commandLine();
    void keepsARunAcrossARestart();
    void servesHttpsWithTheToken();

private:
    // The stored_states of the run as the API tells it; -1 while it cannot be read.
    int storedStates(int port);
};

void LabServiceProgramTest::commandLine_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    // C.UTF-8 stands for the untranslated English text; spanish picks the Spanish translation.
    const QString english = QStringLiteral("C.UTF-8");
    const QString spanish = QStringLiteral("es_ES.UTF-8");
    QTest::newRow("version") << english << QStringList{"--version"} << 0 << "cyclora-lab 1.";
    QTest::newRow("help") << english << QStringList{"--help"} << 0 << "--database";
    QTest::newRow("bad broker") << english << QStringList{"--broker", "tcp://x"} << 2 << "mqtt://";
    // Listening on every interface with no token is refused, the text naming the access token it
    // needs.
    QTest::newRow("listen off this computer")
        << english << QStringList{"--listen", "0.0.0.0:8470"} << 2 << "access token";
    // A token is given here, but from a path that does not exist, so the refusal changes to the
    // unreadable file.
    QTest::newRow("token file that cannot be read")
        << english << QStringList{"--listen", "0.0.0.0:8470", "--token-file", "/nonexistent/token"} << 2
        << "cannot be read";
    QTest::newRow("config file that cannot be read") << english << QStringList{"--config", "/nonexistent/lab.conf"} << 2
                                                     << "The config file /nonexistent/lab.conf cannot be read";
    QTest::newRow("certificate that cannot be read")
        << english << QStringList{"--tls-cert", "/nonexistent/lab.crt", "--tls-key", "/nonexistent/lab.key"} << 1
        << "certificate /nonexistent/lab.crt cannot be read";
    // /proc/version is a file, so nothing can be created below it and the database path can never
    // be made.
    QTest::newRow("database that cannot be made")
        << english << QStringList{"--database", "/proc/version/lab.sqlite"} << 1 << "the lab database cannot be used";
    // Its answers and refusals in the user's language, as the desktop's.
    QTest::newRow("help in Spanish") << spanish << QStringList{"--help"} << 0 << "Muestra esta ayuda.";
    QTest::newRow("listen off this computer in Spanish")
        << spanish << QStringList{"--listen", "0.0.0.0:8470"} << 2 << "indique un token de acceso";
    QTest::newRow("database that cannot be made in Spanish")
        << spanish << QStringList{"--database", "/proc/version/lab.sqlite"} << 1
        << "no se puede usar la base de datos del laboratorio";
    // An English locale other than C must still get the English help and not fall back to another
    // translation.
    QTest::newRow("English first of the languages")
        << QStringLiteral("en_GB.UTF-8") << QStringList{"--help"} << 0 << "Shows this help.";
}

void LabServiceProgramTest::commandLine()
{
    QFETCH(QString, language);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, says);
    // A throwaway XDG_DATA_HOME, so anything the program writes under it during these runs lands
    // in a temporary directory.
    QTemporaryDir data;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL, LC_MESSAGES and LANGUAGE take precedence over LANG, so they are removed to let LANG
    // alone choose the language; STATE_DIRECTORY is removed so the host's value does not reach the
    // program.
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "STATE_DIRECTORY"})
        environment.remove(QLatin1String(variable));
    environment.insert(QStringLiteral("LANG"), language);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(LAB_SERVICE_PATH), arguments);
    // A program that never exits fails the row here instead of blocking the test run.
    QVERIFY(program.waitForFinished(kWaitMs));
    QCOMPARE(program.exitCode(), status);
    // Standard output and standard error are joined so the text is found wherever the program
    // writes it; the whole output is the failure message.
    const QString output = QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
    QVERIFY2(output.contains(says), qPrintable(output));
}

int LabServiceProgramTest::storedStates(int port)
{
    // A failed connection or any status but 200, as before the service knows the run, gives -1 so
    // the QTRY loops keep polling.
    httplib::Client client("127.0.0.1", port);
    const httplib::Result result = client.Get("/api/v1/runs/" + kRun.toStdString());
    if (!result || result->status != 200)
        return -1;
    // A body without stored_states reads as 0, not -1.
    return QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object().value("stored_states").toInt();
}

void LabServiceProgramTest::keepsARunAcrossARestart()
{
    MosquittoBroker::Options options;
    // A persistent broker keeps the service's session while the service is down, which the second
    // half of the test needs.
    options.persistent = true;
    MosquittoBroker broker(options);
    QVERIFY(broker.start());
    QTemporaryDir dir;
    // The API port is a second free port, apart from the broker's.
    const int port = MosquittoBroker::freePort();
    const QStringList arguments{"--broker", QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()), "--listen",
                                QStringLiteral("127.0.0.1:%1").arg(port)};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.path());
    // Both starts use the same arguments and environment, so the restarted process opens the same
    // database under dir; its output is forwarded to the test's own.
    const auto startService = [&](QProcess &service) {
        service.setProcessEnvironment(environment);
        service.setProcessChannelMode(QProcess::ForwardedChannels);
        service.start(QStringLiteral(LAB_SERVICE_PATH), arguments);
        return service.waitForStarted();
    };
    // pc plays the PC: it publishes everything below and listens on its resend topic, and it must
    // be subscribed before the service starts.
    TestSubscriber pc(broker.port(), LabMessages::resendTopic(kPc));
    QVERIFY(pc.waitSubscribed());

    QProcess service;
    QVERIFY(startService(service));
    // Published until the service shows it: it takes states in once it has subscribed, and a repeat is kept once.
    QTRY_VERIFY_WITH_TIMEOUT((pc.publish(LabMessages::runTopic(kPc, kRun), summary(100)), storedStates(port) >= 0),
                             kWaitMs);
    // Two batches covering seqs 0 to 99, the 100 states the summary claims.
    pc.publish(LabMessages::runStatesTopic(kPc, kRun), batch(0, 50));
    pc.publish(LabMessages::runStatesTopic(kPc, kRun), batch(50, 50));
    QTRY_COMPARE_WITH_TIMEOUT(storedStates(port), 100, kWaitMs);
    // terminate asks the process to end; the checks expect a normal exit with code 0, not a crash
    // or a kill.
    service.terminate();
    QVERIFY(service.waitForFinished(kWaitMs));
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(service.exitCode(), 0);

    // While it is down the broker queues for its session: new states, and a repeat.
    pc.publish(LabMessages::runStatesTopic(kPc, kRun), batch(100, 50));
    pc.publish(LabMessages::runStatesTopic(kPc, kRun), batch(50, 50));
    pc.publish(LabMessages::runTopic(kPc, kRun), summary(150));
    // The pause lets the three publishes reach the broker while the service is still down.
    QTest::qWait(200);
    QVERIFY(startService(service));
    // 150 stored: the 100 from before plus the 50 new ones; the repeated 50 to 99 are kept only
    // once.
    QTRY_COMPARE_WITH_TIMEOUT(storedStates(port), 150, kWaitMs);

    httplib::Client client("127.0.0.1", port);
    const httplib::Result csv = client.Get("/api/v1/runs/" + kRun.toStdString() + "/states.csv");
    QVERIFY(csv);
    const QList<QByteArray> lines = QByteArray::fromStdString(csv->body).trimmed().split('\n');
    // 151 lines are a header and one row per seq; each row must start with its own seq in order
    // from 0 to 149, so there is no repeat and no gap.
    QCOMPARE(lines.size(), 151);
    for (int seq = 0; seq < 150; ++seq)
        QVERIFY(lines.at(seq + 1).startsWith(QByteArray::number(seq) + ','));
    const httplib::Result run = client.Get("/api/v1/runs/" + kRun.toStdString());
    QVERIFY(run);
    // state_count comes from the summary sent while the service was down, so the queued summary
    // was taken in too.
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(run->body)).object().value("state_count").toInt(), 150);
    service.terminate();
    QVERIFY(service.waitForFinished(kWaitMs));
    QCOMPARE(service.exitCode(), 0);
}

void LabServiceProgramTest::servesHttpsWithTheToken()
{
    QTemporaryDir dir;
    // The config and the client below use ca.crt, server.crt and server.key in dir.
    QVERIFY(TestCertificates::makeAuthority(dir.path(), QStringLiteral("Test lab CA")));
    QVERIFY(TestCertificates::makeServer(dir.path()));
    const QByteArray token = "7d0c5b1e9a8f4c3d2b1a0f9e8d7c6b5a";
    QFile tokenFile(dir.filePath(QStringLiteral("token")));
    QVERIFY(tokenFile.open(QIODevice::WriteOnly));
    // The token file ends in a newline, while the bearer header below carries the token without
    // it.
    tokenFile.write(token + "\n");
    tokenFile.close();
    QVERIFY(tokenFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    // The settings from a config file, as a packaged service reads them; nothing listens on the broker's port.
    QFile config(dir.filePath(QStringLiteral("lab.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The token, certificate, key and database are given as relative names and the child's working
    // directory is not set, so the check on lab.sqlite below shows they are taken from the config
    // file's directory.
    config.write("broker = mqtt://127.0.0.1:" + QByteArray::number(MosquittoBroker::freePort()) +
                 "\ntoken-file = token\ntls-cert = server.crt\ntls-key = server.key\ndatabase = lab.sqlite\n");
    config.close();
    const int port = MosquittoBroker::freePort();
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    // --listen is given on the command line alongside the config file.
    service.start(QStringLiteral(LAB_SERVICE_PATH),
                  {"--config", config.fileName(), "--listen", QStringLiteral("127.0.0.1:%1").arg(port)});
    QVERIFY(service.waitForStarted());

    // The https scheme makes the client speak TLS, and verification trusts only the test's ca.crt.
    httplib::Client client("https://127.0.0.1:" + std::to_string(port));
    client.set_ca_cert_path(dir.filePath(QStringLiteral("ca.crt")).toStdString().c_str());
    client.enable_server_certificate_verification(true);
    // Returns -1 when no answer comes at all, as before the server listens or when the TLS
    // handshake fails.
    const auto status = [&](const httplib::Headers &headers) {
        const httplib::Result result = client.Get("/api/v1/pcs", headers);
        return result ? result->status : -1;
    };
    const httplib::Headers bearer{{"Authorization", "Bearer " + token.toStdString()}};
    // Polled until the server is up and answers 200 to the right bearer token.
    QTRY_COMPARE_WITH_TIMEOUT(status(bearer), 200, kWaitMs);
    // The same request with no Authorization header must be refused with 401.
    QCOMPARE(status({}), 401);
    // The database named in the config was created in dir, next to the config file.
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("lab.sqlite"))));
    service.terminate();
    QVERIFY(service.waitForFinished(kWaitMs));
    QCOMPARE(service.exitCode(), 0);
}

QTEST_GUILESS_MAIN(LabServiceProgramTest)
#include "LabServiceProgramTest.moc"
