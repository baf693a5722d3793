// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "lab/LabLinkSettings.h"

#include <QSettings>
#include <QUuid>

namespace {

constexpr char kPcIdKey[] = "pc_id";

} // namespace

QString LabLinkSettings::pcId()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kGroup));
    QString id = settings.value(QLatin1String(kPcIdKey)).toString();
    if (QUuid::fromString(id).isNull()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        settings.setValue(QLatin1String(kPcIdKey), id);
        settings.sync();
    }
    return id;
}
