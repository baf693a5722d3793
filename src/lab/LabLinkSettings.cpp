// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "lab/LabLinkSettings.h"

#include <QSettings>
#include <QUuid>

namespace {

// The PC id is kept in the same LabLink group as the link settings, under its own key.
constexpr char kPcIdKey[] = "pc_id";
constexpr char kEnabledKey[] = "enabled";
constexpr char kHostKey[] = "host";
constexpr char kPortKey[] = "port";
constexpr char kTlsKey[] = "tls";
constexpr char kCaFileKey[] = "ca_file";
constexpr char kUserKey[] = "user";
constexpr char kPcNameKey[] = "pc_name";

} // namespace

LabLinkSettings LabLinkSettings::load()
{
    // The default QSettings uses the application's organisation and name, so load(), save() and
    // pcId() all share one store.
    QSettings settings;
    settings.beginGroup(QLatin1String(kGroup));
    LabLinkSettings link;
    link.enabled = settings.value(QLatin1String(kEnabledKey), false).toBool();
    link.broker.host = settings.value(QLatin1String(kHostKey)).toString();
    // TLS is read before the port so that a missing port falls back to the matching default: with
    // tls true and no stored port, load() gives 8883.
    link.broker.tls = settings.value(QLatin1String(kTlsKey), false).toBool();
    link.broker.port = settings
                           .value(QLatin1String(kPortKey),
                                  link.broker.tls ? LabBrokerSettings::kTlsPort : LabBrokerSettings::kPlainPort)
                           .toInt();
    link.broker.caFile = settings.value(QLatin1String(kCaFileKey)).toString();
    link.broker.user = settings.value(QLatin1String(kUserKey)).toString();
    // The password is never read here, so broker.password stays empty after load().
    link.pcName = settings.value(QLatin1String(kPcNameKey)).toString();
    return link;
}

// The password is not written either. sync() pushes the values to storage right away instead of
// waiting for QSettings to flush them.
void LabLinkSettings::save() const
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kGroup));
    settings.setValue(QLatin1String(kEnabledKey), enabled);
    settings.setValue(QLatin1String(kHostKey), broker.host);
    settings.setValue(QLatin1String(kPortKey), broker.port);
    settings.setValue(QLatin1String(kTlsKey), broker.tls);
    settings.setValue(QLatin1String(kCaFileKey), broker.caFile);
    settings.setValue(QLatin1String(kUserKey), broker.user);
    settings.setValue(QLatin1String(kPcNameKey), pcName);
    settings.sync();
}

QString LabLinkSettings::passwordKey() const
{
    if (broker.user.isEmpty())
        return QString();
    return broker.user + QLatin1Char('@') + broker.address();
}

QString LabLinkSettings::pcId()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kGroup));
    QString id = settings.value(QLatin1String(kPcIdKey)).toString();
    // A missing or malformed stored value parses as a null UUID, so a fresh UUID is made and saved
    // in braceless form. A valid stored id is kept unchanged.
    if (QUuid::fromString(id).isNull()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        settings.setValue(QLatin1String(kPcIdKey), id);
        settings.sync();
    }
    return id;
}
