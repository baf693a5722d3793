// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "support/PrivateSessionBus.h"

#include <QFile>
#include <QStandardPaths>

namespace {

// The daemon prints its address at once; this only bounds a daemon that hangs.
constexpr int kStartTimeoutMs = 10000;

// A session bus that anyone on it may use, and that starts no service on demand:
// what a test puts on it is all there is.
const char kConfiguration[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1/bus</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

PrivateSessionBus::~PrivateSessionBus()
{
    stop();
}

bool PrivateSessionBus::start()
{
    if (!m_folder.isValid()) {
        m_errorText = QStringLiteral("no temporary folder for the bus");
        return false;
    }
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        m_errorText = QStringLiteral("dbus-daemon not found (package dbus)");
        return false;
    }
    const QString configPath = m_folder.filePath(QStringLiteral("session.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) ||
        config.write(QString::fromLatin1(kConfiguration).arg(m_folder.path()).toUtf8()) < 0) {
        m_errorText = QStringLiteral("cannot write ") + configPath;
        return false;
    }
    config.close();

    QStringList arguments = {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                             QStringLiteral("--print-address")};
    QString program = daemon;
    // setpriv executes the daemon in its own place, so the process killed at the
    // end is the daemon itself.
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (!setpriv.isEmpty()) {
        arguments.prepend(daemon);
        arguments = QStringList({QStringLiteral("--pdeathsig"), QStringLiteral("KILL")}) + arguments;
        program = setpriv;
    }
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.start(program, arguments);
    if (!m_daemon.waitForStarted(kStartTimeoutMs)) {
        m_errorText = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return false;
    }
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(kStartTimeoutMs)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_errorText =
            QStringLiteral("dbus-daemon printed no address: ") + QString::fromUtf8(m_daemon.readAllStandardError());
        stop();
        return false;
    }
    return true;
}

void PrivateSessionBus::stop()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.kill();
    m_daemon.waitForFinished(kStartTimeoutMs);
}
