// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/KeychainSecretStore.h"

#include "lab/LabLogging.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <qt5keychain/keychain.h>

namespace {

// The names under which a secret store answers on the session bus.
const char *const kStoreServices[] = {"org.freedesktop.secrets", "org.kde.kwalletd5", "org.kde.kwalletd"};

// Whether a secret store runs on the session bus, or would be started on demand.
bool secretServiceOnTheBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    for (const char *service : kStoreServices) {
        const QString name = QLatin1String(service);
        if (bus.interface()->isServiceRegistered(name).value() ||
            (activatable.isValid() && activatable.value().contains(name)))
            return true;
    }
    return false;
}

SecretStore::Answer answerOf(const QKeychain::Job &job)
{
    SecretStore::Answer answer;
    switch (job.error()) {
    case QKeychain::NoError:
        answer.status = SecretStore::Status::Done;
        break;
    case QKeychain::EntryNotFound:
        answer.status = SecretStore::Status::NotFound;
        break;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        answer.status = SecretStore::Status::NoStore;
        break;
    case QKeychain::OtherError:
        // Without a session bus, or without a secret service on it, libsecret's
        // and KWallet's calls fail with this too.
        answer.status = secretServiceOnTheBus() ? SecretStore::Status::Failed : SecretStore::Status::NoStore;
        break;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        answer.status = SecretStore::Status::Failed;
        break;
    }
    answer.error = job.errorString();
    return answer;
}

// Runs the job and hands its answer, with `fill` adding what it read, to the reply.
template <typename Fill> void run(QKeychain::Job *job, const QString &key, SecretStore::Reply reply, Fill fill)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, job, [reply = std::move(reply), fill](QKeychain::Job *done) {
        SecretStore::Answer answer = answerOf(*done);
        if (answer.status == SecretStore::Status::Done)
            fill(done, answer);
        else
            qCDebug(lcLab) << "Secret store:" << done->errorString();
        reply(answer);
    });
    job->start();
}

} // namespace

KeychainSecretStore::KeychainSecretStore(const QString &service, QObject *parent) : QObject(parent), m_service(service)
{
}

void KeychainSecretStore::read(const QString &key, Reply reply)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service, this);
    run(job, key, std::move(reply), [](QKeychain::Job *done, SecretStore::Answer &answer) {
        answer.secret = static_cast<QKeychain::ReadPasswordJob *>(done)->textData();
    });
}

void KeychainSecretStore::write(const QString &key, const QString &secret, Reply reply)
{
    auto *job = new QKeychain::WritePasswordJob(m_service, this);
    job->setTextData(secret);
    run(job, key, std::move(reply), [](QKeychain::Job *, SecretStore::Answer &) {});
}

void KeychainSecretStore::remove(const QString &key, Reply reply)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service, this);
    run(job, key, std::move(reply), [](QKeychain::Job *, SecretStore::Answer &) {});
}
