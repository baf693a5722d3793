// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "labservice/LabServiceOptions.h"

#include "CycloraVersion.h"

#include <QCommandLineParser>
#include <QHostAddress>

namespace {

constexpr int kHighestPort = 65535;

} // namespace

LabServiceOptions LabServiceOptions::parse(const QStringList &arguments, const QString &password)
{
    LabServiceOptions options;
    const auto refuse = [&options](const QString &reason) {
        options.outcome = Outcome::Refused;
        options.text = reason;
        return options;
    };

    QCommandLineParser parser;
    parser.setApplicationDescription(
        tr("The lab service: takes every run that the lab's Cyclora PCs publish to the MQTT broker into one "
           "database, and serves them over HTTP."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, tr("Shows this help."));
    const QCommandLineOption version(QStringLiteral("version"), tr("Shows the version."));
    const QCommandLineOption broker(
        QStringLiteral("broker"),
        tr("The lab's MQTT broker, mqtt://[user@]host[:port] or mqtts://[user@]host[:port] (default %1). The "
           "password comes from %2.")
            .arg(QLatin1String(kDefaultBroker), QLatin1String(kPasswordVariable)),
        QStringLiteral("URL"));
    const QCommandLineOption database(
        QStringLiteral("database"),
        tr("Where the runs are kept: an SQLite file (default %1) or postgresql://user@host[:port]/dbname, with the "
           "password from PGPASSWORD or ~/.pgpass.")
            .arg(LabStoreSettings::defaultSqlitePath()),
        QStringLiteral("FILE|URL"));
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        tr("The address and port the web server listens on (default %1:%2, this computer only).")
            .arg(QLatin1String(kDefaultListenAddress))
            .arg(kDefaultListenPort),
        QStringLiteral("ADDR:PORT"));
    parser.addOptions({help, version, broker, database, listen});
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    if (parser.isSet(help)) {
        options.outcome = Outcome::Answered;
        options.text = parser.helpText();
        return options;
    }
    if (parser.isSet(version)) {
        options.outcome = Outcome::Answered;
        options.text = QStringLiteral("cyclora-lab %1\n").arg(QLatin1String(Cyclora::kVersionText));
        return options;
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(tr("Unexpected argument \"%1\".").arg(parser.positionalArguments().constFirst()));

    QString error;
    const std::optional<LabBrokerSettings> brokerSettings =
        LabBrokerSettings::fromUrl(parser.isSet(broker) ? parser.value(broker) : QLatin1String(kDefaultBroker), &error);
    if (!brokerSettings)
        return refuse(error);
    options.broker = *brokerSettings;
    options.broker.password = password;

    if (parser.isSet(database)) {
        const std::optional<LabStoreSettings> store = LabStoreSettings::fromArgument(parser.value(database), &error);
        if (!store)
            return refuse(error);
        options.store = *store;
    } else {
        options.store = LabStoreSettings::sqlite(LabStoreSettings::defaultSqlitePath());
    }

    if (parser.isSet(listen)) {
        const QString value = parser.value(listen);
        const int colon = value.lastIndexOf(QLatin1Char(':'));
        bool portOk = false;
        const int port = value.midRef(colon + 1).toInt(&portOk);
        QString address = colon > 0 ? value.left(colon) : QString();
        if (address.startsWith(QLatin1Char('[')) && address.endsWith(QLatin1Char(']')))
            address = address.mid(1, address.size() - 2);
        const QHostAddress host(address);
        if (colon <= 0 || !portOk || port < 1 || port > kHighestPort || host.isNull())
            return refuse(tr("The listen address \"%1\" is not valid: give it as ADDR:PORT, such as 127.0.0.1:%2.")
                              .arg(value)
                              .arg(kDefaultListenPort));
        // Nothing guards the pages and the API yet but the address: only this computer may reach them.
        if (!host.isLoopback())
            return refuse(tr("The listen address \"%1\" is not this computer's own: the lab service does not yet "
                             "take an access token, so it listens on a loopback address only.")
                              .arg(value));
        options.listenAddress = host.toString();
        options.listenPort = port;
    }
    return options;
}
