// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "labservice/LabServiceOptions.h"

#include <QDir>
#include <QTest>

class LabServiceOptionsTest : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void helpAndVersionAreAnswered();
};

void LabServiceOptionsTest::defaults()
{
    qputenv("XDG_DATA_HOME", "/srv/lab-data");
    const LabServiceOptions options = LabServiceOptions::parse({QStringLiteral("cyclora-lab")}, QStringLiteral("pw"));
    QCOMPARE(options.outcome, LabServiceOptions::Outcome::Run);
    QCOMPARE(options.broker.host, QStringLiteral("localhost"));
    QCOMPARE(options.broker.port, LabBrokerSettings::kPlainPort);
    QCOMPARE(options.broker.password, QStringLiteral("pw"));
    QCOMPARE(options.store.kind, LabStoreSettings::Kind::Sqlite);
    QCOMPARE(options.store.path, QStringLiteral("/srv/lab-data/cyclora-lab/lab.sqlite"));
    QCOMPARE(options.listenAddress, QStringLiteral("127.0.0.1"));
    QCOMPARE(options.listenPort, LabServiceOptions::kDefaultListenPort);
}

void LabServiceOptionsTest::accepted_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("broker");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("listen");
    QTest::newRow("TLS broker with a user") << QStringList{"--broker", "mqtts://lab@broker.lab"}
                                            << "lab@broker.lab:8883 tls" << QString() << "127.0.0.1:8470";
    QTest::newRow("SQLite file, relative") << QStringList{"--database", "runs.sqlite"} << "@localhost:1883"
                                           << QDir::current().absoluteFilePath("runs.sqlite") << "127.0.0.1:8470";
    QTest::newRow("PostgreSQL") << QStringList{"--database", "postgresql://lab@db.lab/cyclora"} << "@localhost:1883"
                                << "postgresql://lab@db.lab:5432/cyclora"
                                << "127.0.0.1:8470";
    QTest::newRow("PostgreSQL with a port")
        << QStringList{"--database=postgres://lab@db.lab:6543/runs"} << "@localhost:1883"
        << "postgresql://lab@db.lab:6543/runs"
        << "127.0.0.1:8470";
    QTest::newRow("listen on another loopback port")
        << QStringList{"--listen", "127.0.0.1:9000"} << "@localhost:1883" << QString() << "127.0.0.1:9000";
    QTest::newRow("listen on IPv6 loopback")
        << QStringList{"--listen", "[::1]:9000"} << "@localhost:1883" << QString() << "::1:9000";
}

void LabServiceOptionsTest::accepted()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, broker);
    QFETCH(QString, database);
    QFETCH(QString, listen);
    const LabServiceOptions options =
        LabServiceOptions::parse(QStringList{QStringLiteral("cyclora-lab")} + arguments, QString());
    QCOMPARE(options.outcome, LabServiceOptions::Outcome::Run);
    QCOMPARE(
        QStringLiteral("%1@%2%3").arg(options.broker.user, options.broker.address(), options.broker.tls ? " tls" : ""),
        broker);
    if (!database.isEmpty())
        QCOMPARE(options.store.description(), database);
    QCOMPARE(QStringLiteral("%1:%2").arg(options.listenAddress).arg(options.listenPort), listen);
}

void LabServiceOptionsTest::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    QTest::newRow("unknown option") << QStringList{"--colour"} << "colour";
    QTest::newRow("stray argument") << QStringList{"runs.sqlite"} << "Unexpected argument \"runs.sqlite\"";
    QTest::newRow("broker not MQTT") << QStringList{"--broker", "http://broker.lab"} << "mqtt://";
    QTest::newRow("broker password in the URL") << QStringList{"--broker", "mqtt://u:secret@broker.lab"} << "password";
    QTest::newRow("database password in the URL")
        << QStringList{"--database", "postgresql://lab:secret@db.lab/cyclora"} << "PGPASSWORD";
    QTest::newRow("database with no name") << QStringList{"--database", "postgresql://lab@db.lab/"} << "one database";
    QTest::newRow("database with no user") << QStringList{"--database", "postgresql://db.lab/cyclora"} << "no user";
    QTest::newRow("database of another kind")
        << QStringList{"--database", "mysql://lab@db.lab/cyclora"} << "only files and postgresql://";
    QTest::newRow("listen without a port") << QStringList{"--listen", "127.0.0.1"} << "ADDR:PORT";
    QTest::newRow("listen on a port out of range") << QStringList{"--listen", "127.0.0.1:70000"} << "ADDR:PORT";
    QTest::newRow("listen on a host name") << QStringList{"--listen", "lab-server:8470"} << "ADDR:PORT";
    QTest::newRow("listen on every address") << QStringList{"--listen", "0.0.0.0:8470"} << "access token";
    QTest::newRow("listen on the network") << QStringList{"--listen", "192.168.1.20:8470"} << "access token";
}

void LabServiceOptionsTest::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    const LabServiceOptions options =
        LabServiceOptions::parse(QStringList{QStringLiteral("cyclora-lab")} + arguments, QString());
    QCOMPARE(options.outcome, LabServiceOptions::Outcome::Refused);
    QVERIFY2(options.text.contains(says), qPrintable(options.text));
}

void LabServiceOptionsTest::helpAndVersionAreAnswered()
{
    const LabServiceOptions help =
        LabServiceOptions::parse({QStringLiteral("cyclora-lab"), QStringLiteral("--help")}, QString());
    QCOMPARE(help.outcome, LabServiceOptions::Outcome::Answered);
    for (const char *option : {"--broker", "--database", "--listen", "--version"})
        QVERIFY2(help.text.contains(QLatin1String(option)), option);
    const LabServiceOptions version =
        LabServiceOptions::parse({QStringLiteral("cyclora-lab"), QStringLiteral("--version")}, QString());
    QCOMPARE(version.outcome, LabServiceOptions::Outcome::Answered);
    QVERIFY(version.text.startsWith(QStringLiteral("cyclora-lab ")));
}

QTEST_GUILESS_MAIN(LabServiceOptionsTest)
#include "LabServiceOptionsTest.moc"
