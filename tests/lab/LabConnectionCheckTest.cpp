// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "MosquittoBroker.h"

#include "lab/LabConnectionCheck.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kUser = QStringLiteral("bench-pc");
const QString kPassword = QStringLiteral("s3cret");
// Long enough for a host name lookup that fails.
constexpr int kAnswerMs = LabConnectionCheck::kGiveUpMs + 5000;

enum class Broker
{
    Anonymous,
    WithPassword,
    Tls,
    // A free port where nothing listens.
    None,
};

enum class CaFile
{
    None,
    // The authority that signed the broker's certificate.
    Broker,
    // An authority of its own, which the broker's certificate does not come from.
    Other,
};

} // namespace

Q_DECLARE_METATYPE(Broker)
Q_DECLARE_METATYPE(CaFile)

// "Test connection" of the lab link dialog against real brokers: plain,
// with a password file, and with a TLS listener whose certificates the test makes.
class LabConnectionCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void outcomes_data();
    void outcomes();
    void aBrokerThatNeverAnswersIsGivenUp();

private:
    BrokerTrio m_brokers;
    QTemporaryDir m_otherAuthority;
};

void LabConnectionCheckTest::initTestCase()
{
    if (MosquittoBroker::binary().isEmpty())
        QSKIP("Debian's mosquitto broker is not installed (scripts/install-deps installs it)");
    qRegisterMetaType<LabConnectionCheck::Outcome>();
    QVERIFY(m_brokers.start(kUser, kPassword));
    QVERIFY(m_otherAuthority.isValid());
    QVERIFY(TestCertificates::makeAuthority(m_otherAuthority.path(), QStringLiteral("Some other CA")));
}

void LabConnectionCheckTest::outcomes_data()
{
    QTest::addColumn<Broker>("broker");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<CaFile>("caFile");
    QTest::addColumn<LabConnectionCheck::Outcome>("outcome");
    QTest::addColumn<QString>("said");

    using Outcome = LabConnectionCheck::Outcome;
    const QString local = QStringLiteral("127.0.0.1");
    QTest::newRow("anonymous") << Broker::Anonymous << local << ""
                               << "" << false << CaFile::None << Outcome::Connected
                               << "Connected: the broker at 127.0.0.1:";
    QTest::newRow("right password") << Broker::WithPassword << local << kUser << kPassword << false << CaFile::None
                                    << Outcome::Connected << "accepted the login";
    QTest::newRow("wrong password") << Broker::WithPassword << local << kUser << "wrong" << false << CaFile::None
                                    << Outcome::Refused << "Refused: the broker at 127.0.0.1:";
    QTest::newRow("unknown user") << Broker::WithPassword << local << "nobody" << kPassword << false << CaFile::None
                                  << Outcome::Refused << "check the user name and password";
    QTest::newRow("no login") << Broker::WithPassword << local << ""
                              << "" << false << CaFile::None << Outcome::Refused << "Refused";
    QTest::newRow("nothing listening") << Broker::None << local << ""
                                       << "" << false << CaFile::None << Outcome::NotReachable << "Connection refused";
    QTest::newRow("unknown host") << Broker::None << "no-such-broker.invalid"
                                  << ""
                                  << "" << false << CaFile::None << Outcome::NotReachable
                                  << "Not reachable: the broker at no-such-broker.invalid:";
    QTest::newRow("TLS with the broker's CA") << Broker::Tls << local << ""
                                              << "" << true << CaFile::Broker << Outcome::Connected << "Connected";
    QTest::newRow("TLS by host name") << Broker::Tls << "localhost"
                                      << ""
                                      << "" << true << CaFile::Broker << Outcome::Connected << "Connected";
    QTest::newRow("TLS with the system's CAs")
        << Broker::Tls << local << ""
        << "" << true << CaFile::None << Outcome::TlsFailure << "certificate is not trusted";
    QTest::newRow("TLS with another CA") << Broker::Tls << local << ""
                                         << "" << true << CaFile::Other << Outcome::TlsFailure
                                         << "certificate is not trusted";
    QTest::newRow("plain to a TLS listener") << Broker::Tls << local << ""
                                             << "" << false << CaFile::None << Outcome::NotReachable << "Not reachable";
}

void LabConnectionCheckTest::outcomes()
{
    QFETCH(Broker, broker);
    QFETCH(QString, host);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, tls);
    QFETCH(CaFile, caFile);
    QFETCH(LabConnectionCheck::Outcome, outcome);
    QFETCH(QString, said);

    LabBrokerSettings settings;
    settings.host = host;
    settings.user = user;
    settings.password = password;
    settings.tls = tls;
    switch (broker) {
    case Broker::Anonymous:
        settings.port = m_brokers.anonymous->port();
        break;
    case Broker::WithPassword:
        settings.port = m_brokers.withPassword->port();
        break;
    case Broker::Tls:
        settings.port = m_brokers.tls->port();
        break;
    case Broker::None:
        settings.port = MosquittoBroker::freePort();
        break;
    }
    if (caFile == CaFile::Broker)
        settings.caFile = m_brokers.tls->caFile();
    else if (caFile == CaFile::Other)
        settings.caFile = QDir(m_otherAuthority.path()).filePath(QStringLiteral("ca.crt"));

    LabConnectionCheck check;
    QSignalSpy finished(&check, &LabConnectionCheck::finished);
    check.start(settings);
    // The try runs off this thread: start() returns before any answer.
    QVERIFY(check.isRunning());
    QVERIFY(finished.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kAnswerMs);
    const QString message = finished.first().at(1).toString();
    QVERIFY2(message.contains(said), qPrintable(message));
    QCOMPARE(finished.first().at(0).value<LabConnectionCheck::Outcome>(), outcome);
    QVERIFY(!check.isRunning());
    // Told once, also while libmosquitto would go on trying.
    QTest::qWait(200);
    QCOMPARE(finished.size(), 1);
}

void LabConnectionCheckTest::aBrokerThatNeverAnswersIsGivenUp()
{
    // A listener that takes the connection and never answers the login.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    LabBrokerSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = silent.serverPort();

    LabConnectionCheck check;
    check.setGiveUpMs(300);
    QSignalSpy finished(&check, &LabConnectionCheck::finished);
    check.start(settings);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
    QCOMPARE(finished.first().at(0).value<LabConnectionCheck::Outcome>(), LabConnectionCheck::Outcome::NotReachable);
    QVERIFY2(finished.first().at(1).toString().contains(QLatin1String("no answer")),
             qPrintable(finished.first().at(1).toString()));
}

QTEST_GUILESS_MAIN(LabConnectionCheckTest)
#include "LabConnectionCheckTest.moc"
