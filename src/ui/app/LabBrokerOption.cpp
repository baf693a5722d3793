// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/LabBrokerOption.h"

LabBrokerOption LabBrokerOption::fromUrl(const QString &url)
{
    LabBrokerOption option;
    // Set first, so a bad URL still counts as given; isValid() then fails on the error that
    // fromUrl wrote.
    option.given = true;
    const std::optional<LabBrokerSettings> settings = LabBrokerSettings::fromUrl(url, &option.error);
    if (!settings)
        return option;
    option.settings = *settings;
    // Cleared on success so isValid() holds.
    option.error.clear();
    // The password always comes from the environment, never from the URL; it is empty when the
    // variable is unset.
    option.settings.password = qEnvironmentVariable(kPasswordVariable);
    return option;
}

QString LabBrokerOption::alreadyRunningText()
{
    return tr("The option %1 applies only to a new start of Cyclora, and Cyclora is already running: quit it and "
              "start it again with the option.")
        .arg(QLatin1String(kOption));
}
