// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "support/PrivateSessionBus.h"

#include "ui/app/KeychainSecretStore.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <utility>

namespace {

const QString kService = QStringLiteral("Cyclora lab link test");

constexpr int kAnswerMs = 20000;

// Waits for the store's answer to one call; nothing when none came.
template <typename Call> std::optional<SecretStore::Answer> answerTo(Call call)
{
    auto answer = std::make_shared<std::optional<SecretStore::Answer>>();
    call([answer](const SecretStore::Answer &given) { *answer = given; });
    // A store that never answers leaves the answer empty, which the caller checks.
    static_cast<void>(QTest::qWaitFor([&answer] { return answer->has_value(); }, kAnswerMs));
    return *answer;
}

} // namespace

// The password's way to the desktop's secret store through QtKeychain, on a
// session bus of the test's own: without a secret service on it, and with
// GNOME Keyring's when that is installed.
class KeychainSecretStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void withoutSecretServiceNothingIsKept();
    void gnomeKeyringKeepsThePassword();
    void cleanupTestCase();

private:
    PrivateSessionBus m_bus;
    QProcess m_keyring;
    QTemporaryDir m_keyringHome;
};

void KeychainSecretStoreTest::initTestCase()
{
    QVERIFY2(m_bus.start(), qPrintable(m_bus.errorText()));
    // Before anything in this process reaches for the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
}

void KeychainSecretStoreTest::withoutSecretServiceNothingIsKept()
{
    KeychainSecretStore store(kService);
    const auto written = answerTo([&](SecretStore::Reply reply) {
        store.write(QStringLiteral("bench-pc@broker.lab:1883"), QStringLiteral("s3cret"), std::move(reply));
    });
    QVERIFY(written);
    QCOMPARE(written->status, SecretStore::Status::NoStore);
    QVERIFY(!written->error.isEmpty());
    const auto read = answerTo(
        [&](SecretStore::Reply reply) { store.read(QStringLiteral("bench-pc@broker.lab:1883"), std::move(reply)); });
    QVERIFY(read);
    QCOMPARE(read->status, SecretStore::Status::NoStore);
    QVERIFY(read->secret.isEmpty());
}

void KeychainSecretStoreTest::gnomeKeyringKeepsThePassword()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (daemon.isEmpty())
        QSKIP("gnome-keyring-daemon is not installed (scripts/install-deps installs it)");
    QVERIFY(m_keyringHome.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    environment.insert(QStringLiteral("HOME"), m_keyringHome.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_keyringHome.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_keyringHome.path());
    m_keyring.setProcessEnvironment(environment);
    m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The login keyring, made and unlocked with the password given on its input: the test's own.
    m_keyring.start(
        daemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    QVERIFY(m_keyring.waitForStarted());
    m_keyring.write("keyring-password");
    m_keyring.closeWriteChannel();

    KeychainSecretStore store(kService);
    const QString key = QStringLiteral("bench-pc@broker.lab:8883");
    std::optional<SecretStore::Answer> written;
    // The service takes its name on the bus a moment after it starts.
    for (int attempt = 0; attempt < 50; ++attempt) {
        written =
            answerTo([&](SecretStore::Reply reply) { store.write(key, QStringLiteral("s3cret"), std::move(reply)); });
        QVERIFY(written);
        if (written->status == SecretStore::Status::Done)
            break;
        QTest::qWait(100);
    }
    QVERIFY2(written->status == SecretStore::Status::Done, qPrintable(written->error));
    const auto read = answerTo([&](SecretStore::Reply reply) { store.read(key, std::move(reply)); });
    QVERIFY(read);
    QCOMPARE(read->status, SecretStore::Status::Done);
    QCOMPARE(read->secret, QStringLiteral("s3cret"));
    const auto removed = answerTo([&](SecretStore::Reply reply) { store.remove(key, std::move(reply)); });
    QVERIFY(removed);
    QCOMPARE(removed->status, SecretStore::Status::Done);
    const auto gone = answerTo([&](SecretStore::Reply reply) { store.read(key, std::move(reply)); });
    QVERIFY(gone);
    QCOMPARE(gone->status, SecretStore::Status::NotFound);
}

void KeychainSecretStoreTest::cleanupTestCase()
{
    if (m_keyring.state() != QProcess::NotRunning) {
        m_keyring.terminate();
        if (!m_keyring.waitForFinished(5000))
            m_keyring.kill();
        m_keyring.waitForFinished(5000);
    }
}

QTEST_GUILESS_MAIN(KeychainSecretStoreTest)
#include "KeychainSecretStoreTest.moc"
