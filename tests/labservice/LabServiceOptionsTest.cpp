// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "labservice/LabServiceOptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kToken = "3f9c1e0a7b6d54e2c8a1f0b9d7e6c5a43f9c1e0a7b6d54e2c8a1f0b9d7e6c5a4";

// A default config file that does not exist, so that no file of the machine running the test is read.
const QString kNoConfig = QStringLiteral("/nonexistent/cyclora/lab.conf");

LabServiceOptions parse(const QStringList &arguments, const QString &password = QString(),
                        const QString &defaultConfig = kNoConfig)
{
    return LabServiceOptions::parse(QStringList{QStringLiteral("cyclora-lab")} + arguments, password, defaultConfig);
}

bool writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size() &&
           file.setPermissions(permissions);
}

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOwnerAndGroup = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
constexpr QFile::Permissions kEveryone = kOwnerAndGroup | QFile::ReadOther;

// What the options hold, field by field, as the tables name them.
QMap<QString, QString> fieldsOf(const LabServiceOptions &options)
{
    QStringList webhooks;
    for (const LabWebhookTarget &webhook : options.webhooks)
        webhooks << webhook.name + QLatin1Char('=') + webhook.url.toString();
    return {
        {"broker", QStringLiteral("%1@%2%3").arg(options.broker.user, options.broker.address(),
                                                 options.broker.tls ? " tls" : "")},
        {"ca", options.broker.caFile},
        {"password", options.broker.password},
        {"database", options.store.description()},
        {"listen", QStringLiteral("%1:%2").arg(options.listenAddress).arg(options.listenPort)},
        {"token", QString::fromUtf8(options.token)},
        {"tls", options.tlsCertFile + QLatin1Char(' ') + options.tlsKeyFile},
        {"group", options.group},
        {"keep-days", QString::number(options.keepDays)},
        {"webhooks", webhooks.join(QLatin1Char(' '))},
        {"config", options.configFile},
    };
}

} // namespace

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
    void configFile_data();
    void configFile();
    void tokenFile_data();
    void tokenFile();
    void defaultDatabaseIsInTheStateDirectory();
};

void LabServiceOptionsTest::defaults()
{
    qputenv("XDG_DATA_HOME", "/srv/lab-data");
    qunsetenv("STATE_DIRECTORY");
    const LabServiceOptions options = parse({}, QStringLiteral("pw"));
    QCOMPARE(options.outcome, LabServiceOptions::Outcome::Run);
    QCOMPARE(options.broker.host, QStringLiteral("localhost"));
    QCOMPARE(options.broker.port, LabBrokerSettings::kPlainPort);
    QCOMPARE(options.broker.password, QStringLiteral("pw"));
    QCOMPARE(options.store.kind, LabStoreSettings::Kind::Sqlite);
    QCOMPARE(options.store.path, QStringLiteral("/srv/lab-data/cyclora-lab/lab.sqlite"));
    QCOMPARE(options.listenAddress, QStringLiteral("127.0.0.1"));
    QCOMPARE(options.listenPort, LabServiceOptions::kDefaultListenPort);
    QVERIFY(options.configFile.isEmpty());
    QVERIFY(options.token.isEmpty());
    QVERIFY(options.group.isEmpty());
    QCOMPARE(options.keepDays, 0);
    QCOMPARE(options.brokerClientId(QStringLiteral("lab-server")), QStringLiteral("cyclora-lab"));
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
    const LabServiceOptions options = parse(arguments);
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
    QTest::newRow("certificate without its key") << QStringList{"--tls-cert", "/etc/lab.crt"} << "go together";
    QTest::newRow("CA file for a plain broker") << QStringList{"--broker-ca", "/etc/ssl/ca.pem"} << "mqtts://";
    QTest::newRow("CA file that cannot be read")
        << QStringList{"--broker", "mqtts://broker.lab", "--broker-ca", "/nonexistent/ca.pem"} << "cannot be read";
    QTest::newRow("group with a topic level in it") << QStringList{"--group", "a/b"} << "group name";
    QTest::newRow("group with a wildcard") << QStringList{"--group", "+"} << "group name";
    QTest::newRow("keep days below none") << QStringList{"--keep-days", "-1"} << "from 0";
    QTest::newRow("keep days not a number") << QStringList{"--keep-days", "ten"} << "whole number";
    QTest::newRow("config file missing") << QStringList{"--config", "/nonexistent/lab.conf"}
                                         << "The config file /nonexistent/lab.conf cannot be read";
}

void LabServiceOptionsTest::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    const LabServiceOptions options = parse(arguments);
    QCOMPARE(options.outcome, LabServiceOptions::Outcome::Refused);
    QVERIFY2(options.text.contains(says), qPrintable(options.text));
}

void LabServiceOptionsTest::helpAndVersionAreAnswered()
{
    const LabServiceOptions help = parse({QStringLiteral("--help")});
    QCOMPARE(help.outcome, LabServiceOptions::Outcome::Answered);
    for (const char *option : {"--broker", "--database", "--listen", "--version", "--config", "--broker-ca",
                               "--token-file", "--tls-cert", "--tls-key", "--group", "--keep-days"})
        QVERIFY2(help.text.contains(QLatin1String(option)), option);
    const LabServiceOptions version = parse({QStringLiteral("--version")});
    QCOMPARE(version.outcome, LabServiceOptions::Outcome::Answered);
    QVERIFY(version.text.startsWith(QStringLiteral("cyclora-lab ")));
}

void LabServiceOptionsTest::configFile_data()
{
    // The file's text ("%DIR%" is its folder), whether it may be read by
    // everyone, the arguments, the password from the environment, and either
    // the fields expected or the words of the refusal.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("everyone");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("says");

    const QByteArray all = "# the lab server\n"
                           "broker = mqtts://lab@broker.lab:8884\n"
                           "broker-ca = ca.pem\n"
                           "database = postgresql://lab@db.lab/cyclora\n"
                           "listen = [::1]:9000\n"
                           "group = floor-2\n"
                           "keep-days = 90\n"
                           "\n"
                           "; chat rooms\n"
                           "[webhooks]\n"
                           "chat = https://chat.example.org/hooks/T000/B000/XXXX\n"
                           "bench room = https://rooms.example.org/h?ids=1,2;x#top\n";
    QTest::newRow("every key") << all << false << QStringList() << QString()
                               << QStringList{"broker=lab@broker.lab:8884 tls",
                                              "ca=%DIR%/ca.pem",
                                              "database=postgresql://lab@db.lab:5432/cyclora",
                                              "listen=::1:9000",
                                              "group=floor-2",
                                              "keep-days=90",
                                              QLatin1String(
                                                  "webhooks=chat=https://chat.example.org/hooks/T000/B000/XXXX ") +
                                                  QLatin1String("bench room=https://rooms.example.org/h?ids=1,2;x#top"),
                                              "config=%DIR%/lab.conf"}
                               << QString();
    QTest::newRow("the command line wins")
        << QByteArray("listen = 127.0.0.1:9001\nkeep-days = 5\n") << true << QStringList{"--listen", "127.0.0.1:9002"}
        << QString() << QStringList{"listen=127.0.0.1:9002", "keep-days=5"} << QString();
    QTest::newRow("keep-days 0 keeps every run") << QByteArray("keep-days = 0\n") << true << QStringList() << QString()
                                                 << QStringList{"keep-days=0"} << QString();
    QTest::newRow("a password survives commas, semicolons and hashes")
        << QByteArray("broker-password = a,b; c#d\\n\n") << false << QStringList() << QString()
        << QStringList{"password=a,b; c#d\\n"} << QString();
    QTest::newRow("quotes keep a password's spaces")
        << QByteArray("broker-password = \"  x, y  \"\n") << false << QStringList() << QString()
        << QStringList{"password=  x, y  "} << QString();
    QTest::newRow("the environment's password wins")
        << QByteArray("broker-password = from-file\n") << false << QStringList() << "from-env"
        << QStringList{"password=from-env"} << QString();
    QTest::newRow("a database file from the file's folder")
        << QByteArray("database = runs.sqlite\n") << true << QStringList() << QString()
        << QStringList{"database=%DIR%/runs.sqlite"} << QString();
    QTest::newRow("unknown key") << QByteArray("broker = mqtt://b\ncolour = red\n") << true << QStringList()
                                 << QString() << QStringList() << "%DIR%/lab.conf, line 2: there is no key \"colour\"";
    QTest::newRow("key in the wrong case") << QByteArray("Broker = mqtt://b\n") << true << QStringList() << QString()
                                           << QStringList() << "there is no key \"Broker\"";
    QTest::newRow("unknown section") << QByteArray("[hooks]\nchat = https://x.org/\n") << true << QStringList()
                                     << QString() << QStringList() << "%DIR%/lab.conf, line 1: there is no section";
    QTest::newRow("key given twice") << QByteArray("group = a\ngroup = b\n") << true << QStringList() << QString()
                                     << QStringList() << "line 2: the key \"group\" is given twice";
    QTest::newRow("line without a value") << QByteArray("keep-days\n") << true << QStringList() << QString()
                                          << QStringList() << "line 1: a line must be key = value";
    QTest::newRow("bad number of days") << QByteArray("\nkeep-days = soon\n") << true << QStringList() << QString()
                                        << QStringList()
                                        << "%DIR%/lab.conf, key \"keep-days\" (line 2): the number of days";
    QTest::newRow("bad broker") << QByteArray("broker = http://broker.lab\n") << true << QStringList() << QString()
                                << QStringList() << "%DIR%/lab.conf, key \"broker\" (line 1)";
    QTest::newRow("bad listen address") << QByteArray("listen = 10.0.0.5:8470\n") << true << QStringList() << QString()
                                        << QStringList() << "key \"listen\" (line 1)";
    QTest::newRow("webhook that is not a web address")
        << QByteArray("[webhooks]\nchat = mailto:lab@example.org\n") << false << QStringList() << QString()
        << QStringList() << "line 2: the webhook \"chat\" needs an http:// or https:// URL";
    QTest::newRow("password in a file everyone may read")
        << QByteArray("broker-password = secret\n") << true << QStringList() << QString() << QStringList()
        << "others may read or write it (mode 644): make it readable by its owner and group only, with chmod 640";
    QTest::newRow("webhooks in a file everyone may read") << QByteArray("[webhooks]\nchat = https://x.org/T0\n") << true
                                                          << QStringList() << QString() << QStringList() << "chmod 640";
}

void LabServiceOptionsTest::configFile()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, everyone);
    QFETCH(QStringList, arguments);
    QFETCH(QString, password);
    QFETCH(QStringList, fields);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lab.conf"));
    QVERIFY(writeFile(path, text, everyone ? kEveryone : kOwnerAndGroup));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("ca.pem")), "-----BEGIN CERTIFICATE-----\n", kEveryone));
    // Named with --config, and as the default file that is read because it exists.
    for (const bool named : {true, false}) {
        const LabServiceOptions options =
            named ? parse(QStringList{"--config", path} + arguments, password) : parse(arguments, password, path);
        if (!says.isEmpty()) {
            QCOMPARE(options.outcome, LabServiceOptions::Outcome::Refused);
            QVERIFY2(options.text.contains(QString(says).replace("%DIR%", dir.path())), qPrintable(options.text));
            continue;
        }
        QVERIFY2(options.outcome == LabServiceOptions::Outcome::Run, qPrintable(options.text));
        const QMap<QString, QString> got = fieldsOf(options);
        for (const QString &field : fields) {
            const QString name = field.section(QLatin1Char('='), 0, 0);
            QCOMPARE(name + QLatin1Char('=') + got.value(name), QString(field).replace("%DIR%", dir.path()));
        }
    }
}

void LabServiceOptionsTest::tokenFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<QString>("says");
    QTest::newRow("owner only, with its newline") << kToken + "\n" << int(kOwnerOnly) << QString();
    QTest::newRow("owner and group") << kToken << int(kOwnerAndGroup) << QString();
    QTest::newRow("everyone may read it") << kToken << int(kEveryone)
                                          << "(mode 644): make it readable by its owner "
                                             "only, with chmod 600";
    QTest::newRow("the group may write it") << kToken << int(kOwnerAndGroup | QFile::WriteGroup) << "chmod 0640";
    QTest::newRow("empty") << QByteArray() << int(kOwnerOnly) << "is empty";
    QTest::newRow("only blanks") << QByteArray(" \n\t\n") << int(kOwnerOnly) << "is empty";
    QTest::newRow("a space within") << kToken + " " + kToken << int(kOwnerOnly) << "may hold only letters";
    QTest::newRow("a percent sign") << "%41" + kToken << int(kOwnerOnly) << "other than %";
    QTest::newRow("too short") << QByteArray("letmein\n") << int(kOwnerOnly)
                               << "is 7 characters long; it must have at least 32";
}

void LabServiceOptionsTest::tokenFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, permissions);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("token"));
    QVERIFY(writeFile(path, content, QFile::Permissions(permissions)));
    const LabServiceOptions options = parse({"--token-file", path});
    if (!says.isEmpty()) {
        QCOMPARE(options.outcome, LabServiceOptions::Outcome::Refused);
        QVERIFY2(options.text.contains(says), qPrintable(options.text));
        QVERIFY2(options.text.contains(path), qPrintable(options.text));
        return;
    }
    QVERIFY2(options.outcome == LabServiceOptions::Outcome::Run, qPrintable(options.text));
    QCOMPARE(options.token, kToken);

    // Off this computer, the token goes with TLS or not at all.
    const LabServiceOptions withoutTls = parse({"--token-file", path, "--listen", "0.0.0.0:8470"});
    QCOMPARE(withoutTls.outcome, LabServiceOptions::Outcome::Refused);
    QVERIFY2(withoutTls.text.contains("only over HTTPS"), qPrintable(withoutTls.text));
    const LabServiceOptions withTls = parse({"--token-file", path, "--listen", "0.0.0.0:8470", "--tls-cert", "lab.crt",
                                             "--tls-key", "lab.key", "--group", "floor-2"});
    QVERIFY2(withTls.outcome == LabServiceOptions::Outcome::Run, qPrintable(withTls.text));
    QCOMPARE(withTls.listenAddress, QStringLiteral("0.0.0.0"));
    QCOMPARE(withTls.tlsCertFile, QDir::current().absoluteFilePath("lab.crt"));
    QCOMPARE(withTls.brokerClientId(QStringLiteral("lab-server")),
             QStringLiteral("cyclora-lab-floor-2-lab-server-8470"));

    const LabServiceOptions missing = parse({"--token-file", dir.filePath("none")});
    QCOMPARE(missing.outcome, LabServiceOptions::Outcome::Refused);
    QVERIFY2(missing.text.contains("cannot be read"), qPrintable(missing.text));
}

void LabServiceOptionsTest::defaultDatabaseIsInTheStateDirectory()
{
    qputenv("XDG_DATA_HOME", "/srv/lab-data");
    qputenv("STATE_DIRECTORY", "/var/lib/cyclora-lab:/var/lib/other");
    const LabServiceOptions options = parse({});
    qunsetenv("STATE_DIRECTORY");
    QCOMPARE(options.store.path, QStringLiteral("/var/lib/cyclora-lab/lab.sqlite"));
}

QTEST_GUILESS_MAIN(LabServiceOptionsTest)
#include "LabServiceOptionsTest.moc"
