// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "lab/LabBrokerSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

namespace {

// The two URL schemes fromUrl() accepts; mqtts also switches TLS on and picks kTlsPort as the
// default port.
constexpr char kPlainScheme[] = "mqtt";
constexpr char kTlsScheme[] = "mqtts";
constexpr int kHighestPort = 65535;

} // namespace

QString LabBrokerSettings::address() const
{
    // The host goes in as given, with no brackets or escaping, so the result is only meant for
    // reading.
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

QString LabBrokerSettings::problem() const
{
    // A host made only of spaces counts as no host at all.
    if (host.trimmed().isEmpty())
        return tr("no broker host is given");
    // QUrl in strict mode leaves the host empty and marks the URL invalid when the name is not a
    // valid host. That check, together with the comparison against the trimmed text, turns away
    // both " lab.local" and "lab local".
    QUrl check;
    check.setHost(host, QUrl::StrictMode);
    if (host != host.trimmed() || check.host().isEmpty() || !check.isValid())
        return tr("the host name \"%1\" is not valid").arg(host);
    if (port <= 0 || port > kHighestPort)
        return tr("the port must be from 1 to %1").arg(kHighestPort);
    // The CA file is checked only for TLS and only when one is named. An empty name means the
    // system's certificates are used, so there is nothing to read.
    if (tls && !caFile.isEmpty() && !(QFileInfo(caFile).isFile() && QFileInfo(caFile).isReadable()))
        return tr("the CA file %1 cannot be read").arg(caFile);
    return QString();
}

std::optional<LabBrokerSettings> LabBrokerSettings::fromUrl(const QString &url, QString *error)
{
    // `error` may be null. The reason is then dropped, but the result is still nothing.
    const auto refuse = [&](const QString &reason) -> std::optional<LabBrokerSettings> {
        if (error)
            *error = tr("The broker address \"%1\" is not valid: %2. Give it as mqtt://[user@]host[:port] or "
                        "mqtts://[user@]host[:port].")
                         .arg(url, reason);
        return std::nullopt;
    };
    // Unlike problem(), surrounding spaces in the whole URL are tolerated here, because the text
    // is trimmed before parsing.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid())
        return refuse(parsed.errorString());
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String(kPlainScheme) && scheme != QLatin1String(kTlsScheme))
        return refuse(tr("it must begin with mqtt:// or mqtts://"));
    if (parsed.host().isEmpty())
        return refuse(tr("it names no host"));
    // A user name is accepted and a password refused, because the password is kept apart from the
    // address.
    if (!parsed.password().isEmpty())
        return refuse(tr("a password must not be given in it"));
    if ((!parsed.path().isEmpty() && parsed.path() != QLatin1String("/")) || parsed.hasQuery() || parsed.hasFragment())
        return refuse(tr("it must hold nothing after the port"));

    LabBrokerSettings settings;
    settings.tls = scheme == QLatin1String(kTlsScheme);
    settings.host = parsed.host();
    settings.user = parsed.userName();
    settings.port = parsed.port(settings.tls ? kTlsPort : kPlainPort);
    if (settings.port <= 0 || settings.port > kHighestPort)
        return refuse(tr("the port must be from 1 to %1").arg(kHighestPort));
    return settings;
}
