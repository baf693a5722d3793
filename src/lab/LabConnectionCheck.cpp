// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "lab/LabConnectionCheck.h"

#include <QUuid>

namespace {

// Each check connects under its own id, made of this prefix and 12 hex digits of a fresh UUID.
// That way it never takes the id of another client, which under MQTT would make the broker drop
// one of the two.
constexpr char kClientIdPrefix[] = "cyclora-check-";
constexpr int kClientIdRandomLength = 12;
// The give-up message counts whole seconds from the interval by integer division, so
// setGiveUpMs(1500) reads as "1 second".
constexpr int kMsPerSecond = 1000;

} // namespace

LabConnectionCheck::LabConnectionCheck(QObject *parent) : QObject(parent)
{
    m_giveUp.setSingleShot(true);
    m_giveUp.setInterval(kGiveUpMs);
    // Whichever of the timeout, connected() and failed() arrives first decides the outcome,
    // because finish() ignores every later call.
    connect(&m_giveUp, &QTimer::timeout, this, [this] {
        finish(Outcome::NotReachable, tr("no answer within %n second(s)", nullptr, m_giveUp.interval() / kMsPerSecond));
    });
}

void LabConnectionCheck::start(const LabBrokerSettings &settings)
{
    // Deleting the previous connection also cuts its signals, so a try that is dropped can no
    // longer finish the new one.
    delete m_connection;
    m_settings = settings;
    m_connection = new LabBrokerConnection(this);
    connect(m_connection, &LabBrokerConnection::connected, this, [this] { finish(Outcome::Connected, QString()); });
    connect(m_connection, &LabBrokerConnection::failed, this,
            [this] { finish(outcomeOf(m_connection->problem()), m_connection->failureDetail()); });
    // The timer starts before open(), so a connect that never reports anything still ends after
    // kGiveUpMs.
    m_giveUp.start();
    const QString clientId =
        QLatin1String(kClientIdPrefix) + QUuid::createUuid().toString(QUuid::Id128).left(kClientIdRandomLength);
    // No last will: this try leaves nothing behind on the broker.
    m_connection->open(settings, clientId, LabBrokerConnection::Will());
}

// None and NotReachable both map to NotReachable, and any other value falls through to the same
// result.
LabConnectionCheck::Outcome LabConnectionCheck::outcomeOf(LabBrokerConnection::Problem problem) const
{
    switch (problem) {
    case LabBrokerConnection::Problem::Refused:
        return Outcome::Refused;
    case LabBrokerConnection::Problem::TlsFailure:
        return Outcome::TlsFailure;
    case LabBrokerConnection::Problem::None:
    case LabBrokerConnection::Problem::NotReachable:
        break;
    }
    return Outcome::NotReachable;
}

void LabConnectionCheck::finish(Outcome outcome, const QString &reason)
{
    // m_connection is null once a try has finished, which makes this call a no-op for the signals
    // that come late.
    if (!m_connection)
        return;
    m_giveUp.stop();
    // Closed later: this may run inside one of the connection's own signals.
    LabBrokerConnection *connection = std::exchange(m_connection, nullptr);
    // close() is given no last message, since the check set no will and leaves nothing on the
    // broker.
    connection->close();
    connection->deleteLater();
    const QString address = m_settings.address();
    QString message;
    switch (outcome) {
    case Outcome::Connected:
        message = tr("Connected: the broker at %1 accepted the login.").arg(address);
        break;
    case Outcome::Refused:
        message = tr("Refused: the broker at %1 turned the login down (%2). Check the user name and password.")
                      .arg(address, reason);
        break;
    case Outcome::NotReachable:
        message = tr("Not reachable: the broker at %1 could not be reached (%2).").arg(address, reason);
        break;
    case Outcome::TlsFailure:
        message =
            tr("TLS failure: no secure connection to the broker at %1 could be set up (%2).").arg(address, reason);
        break;
    }
    // Emitted after m_connection is cleared, so isRunning() is already false in the receiving slot
    // and that slot may call start() again.
    emit finished(outcome, message);
}
