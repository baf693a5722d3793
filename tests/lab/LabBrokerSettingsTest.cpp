// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "lab/LabBrokerSettings.h"

#include <QTest>

// The broker's address as the command line gives it: mqtt://[user@]host[:port] or mqtts://…
class LabBrokerSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void fromUrl_data();
    void fromUrl();
    void problem_data();
    void problem();
};

void LabBrokerSettingsTest::fromUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("reason");

    QTest::newRow("host only") << "mqtt://broker.lab" << true << "broker.lab" << 1883 << false << ""
                               << "";
    QTest::newRow("port") << "mqtt://10.0.0.5:1884" << true << "10.0.0.5" << 1884 << false << ""
                          << "";
    QTest::newRow("user") << "mqtt://bench-pc@broker.lab" << true << "broker.lab" << 1883 << false << "bench-pc"
                          << "";
    QTest::newRow("TLS takes 8883") << "mqtts://broker.lab" << true << "broker.lab" << 8883 << true << ""
                                    << "";
    QTest::newRow("TLS, user and port") << "MQTTS://pc7@broker.lab:9883/" << true << "broker.lab" << 9883 << true
                                        << "pc7"
                                        << "";
    QTest::newRow("IPv6") << "mqtt://[::1]:1883" << true << "::1" << 1883 << false << ""
                          << "";

    QTest::newRow("other scheme") << "http://broker.lab" << false << "" << 0 << false << ""
                                  << "it must begin with mqtt:// or mqtts://";
    QTest::newRow("no scheme") << "broker.lab:1883" << false << "" << 0 << false << ""
                               << "it must begin with mqtt:// or mqtts://";
    QTest::newRow("no host") << "mqtt://:1883" << false << "" << 0 << false << ""
                             << "it names no host";
    QTest::newRow("password in it") << "mqtt://pc:secret@broker.lab" << false << "" << 0 << false << ""
                                    << "a password must not be given in it";
    QTest::newRow("a path") << "mqtt://broker.lab/topic" << false << "" << 0 << false << ""
                            << "it must hold nothing after the port";
    QTest::newRow("port too high") << "mqtt://broker.lab:70000" << false << "" << 0 << false << ""
                                   << "";
    QTest::newRow("port not a number") << "mqtt://broker.lab:port" << false << "" << 0 << false << ""
                                       << "";
    QTest::newRow("empty") << "" << false << "" << 0 << false << ""
                           << "";
}

void LabBrokerSettingsTest::fromUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, valid);
    QString error;
    const std::optional<LabBrokerSettings> settings = LabBrokerSettings::fromUrl(url, &error);
    QCOMPARE(settings.has_value(), valid);
    if (!valid) {
        QFETCH(QString, reason);
        // The message names the address given and how to write one.
        QVERIFY2(error.contains(QLatin1Char('"') + url + QLatin1Char('"')), qPrintable(error));
        QVERIFY2(error.contains(QLatin1String("mqtt://[user@]host[:port]")), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        return;
    }
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, tls);
    QFETCH(QString, user);
    QCOMPARE(settings->host, host);
    QCOMPARE(settings->port, port);
    QCOMPARE(settings->tls, tls);
    QCOMPARE(settings->user, user);
    QVERIFY(settings->password.isEmpty());
    QVERIFY(error.isEmpty());
}

// The settings as the lab link dialog takes them, field by field.
void LabBrokerSettingsTest::problem_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QString>("problem");

    const QString readable = QFINDTESTDATA("LabBrokerSettingsTest.cpp");
    QTest::newRow("host name") << "broker.lab" << 1883 << false << ""
                               << "";
    QTest::newRow("address") << "10.0.0.5" << 65535 << false << ""
                             << "";
    QTest::newRow("IPv6") << "::1" << 1 << false << ""
                          << "";
    QTest::newRow("TLS with a CA file") << "broker.lab" << 8883 << true << readable << "";
    QTest::newRow("CA file left over without TLS") << "broker.lab" << 1883 << false << "/nowhere/ca.crt"
                                                   << "";
    QTest::newRow("no host") << "" << 1883 << false << ""
                             << "no broker host is given";
    QTest::newRow("blank host") << "   " << 1883 << false << ""
                                << "no broker host is given";
    QTest::newRow("blank in host") << "broker lab" << 1883 << false << ""
                                   << "the host name \"broker lab\" is not valid";
    QTest::newRow("URL for a host") << "mqtt://broker.lab" << 1883 << false << ""
                                    << "the host name \"mqtt://broker.lab\" is not valid";
    QTest::newRow("port 0") << "broker.lab" << 0 << false << ""
                            << "the port must be from 1 to 65535";
    QTest::newRow("port too high") << "broker.lab" << 65536 << false << ""
                                   << "the port must be from 1 to 65535";
    QTest::newRow("CA file missing") << "broker.lab" << 8883 << true << "/nowhere/ca.crt"
                                     << "the CA file /nowhere/ca.crt cannot be read";
    QTest::newRow("CA file a folder") << "broker.lab" << 8883 << true << "/tmp"
                                      << "the CA file /tmp cannot be read";
}

void LabBrokerSettingsTest::problem()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, tls);
    QFETCH(QString, caFile);
    QFETCH(QString, problem);
    LabBrokerSettings settings;
    settings.host = host;
    settings.port = port;
    settings.tls = tls;
    settings.caFile = caFile;
    QCOMPARE(settings.problem(), problem);
}

QTEST_GUILESS_MAIN(LabBrokerSettingsTest)
#include "LabBrokerSettingsTest.moc"
