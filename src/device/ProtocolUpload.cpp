// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "device/ProtocolUpload.h"

#include "device/DeviceLogging.h"
#include "device/TavroConnection.h"

#include <QTimer>

ProtocolUpload::ProtocolUpload(Software software, Dialogs &dialogs, QObject *parent)
    : QObject(parent), m_software(std::move(software)), m_dialogs(dialogs)
{
}

ProtocolUpload::Outcome ProtocolUpload::upload(const TavroProgram &program)
{
    for (;;) {
        TavroConnection *machine = m_dialogs.chooseMachine();
        if (!machine)
            return Outcome::Cancelled;
        if (!machine->isConnected()) {
            m_dialogs.tell(Problem::Unplugged, QString());
            continue;
        }
        // The machine learns who talks to it on every attempt; a machine that
        // was swapped since the last one may not know.
        machine->setSoftwareName(m_software.name);
        machine->setSoftwareVersion(m_software.majorVersion, m_software.minorVersion);
        if (!machine->isFirmwareSupported()) {
            m_dialogs.tell(Problem::UnsupportedFirmware, QString());
            continue;
        }
        watch(machine);
        return machine->sendProgram(program) ? Outcome::Sent : Outcome::NotSent;
    }
}

void ProtocolUpload::watch(TavroConnection *machine)
{
    if (m_watched.contains(machine))
        return;
    m_watched.insert(machine);
    connect(machine, &TavroConnection::uploadFailed, this, [this](const QString &reason) {
        qCDebug(lcDevice).noquote() << "Upload not taken:" << reason;
        // A failure found by a poll is told once the poll is over; one found by
        // the write, once the upload has returned.
        QTimer::singleShot(0, this, [this, reason] { m_dialogs.tell(Problem::NotTaken, reason); });
    });
}
