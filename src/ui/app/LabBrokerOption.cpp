// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/LabBrokerOption.h"

LabBrokerOption LabBrokerOption::fromArguments(const QStringList &arguments)
{
    LabBrokerOption option;
    const QString name = QLatin1String(kOption);
    const QString withValue = name + QLatin1Char('=');
    for (int index = 1; index < arguments.size(); ++index) {
        const QString &argument = arguments.at(index);
        QString url;
        if (argument == name) {
            option.given = true;
            if (index + 1 >= arguments.size()) {
                option.error = tr("The option %1 needs the broker's address, as mqtt://[user@]host[:port] or "
                                  "mqtts://[user@]host[:port].")
                                   .arg(name);
                return option;
            }
            url = arguments.at(++index);
        } else if (argument.startsWith(withValue)) {
            option.given = true;
            url = argument.mid(withValue.size());
        } else {
            continue;
        }
        QString error;
        const std::optional<LabBrokerSettings> settings = LabBrokerSettings::fromUrl(url, &error);
        if (!settings) {
            option.error = error;
            return option;
        }
        option.settings = *settings;
        option.error.clear();
    }
    if (option.isValid())
        option.settings.password = qEnvironmentVariable(kPasswordVariable);
    return option;
}

QString LabBrokerOption::alreadyRunningText()
{
    return tr("The option %1 applies only to a new start of Cyclora, and Cyclora is already running: quit it and "
              "start it again with the option.")
        .arg(QLatin1String(kOption));
}
