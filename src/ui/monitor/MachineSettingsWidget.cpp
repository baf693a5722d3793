// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/monitor/MachineSettingsWidget.h"

#include "device/TavroConnection.h"
#include "library/TextConversion.h"
#include "ui/common/Constants.h"
#include "ui_MachineSettingsWidget.h"

#include <QStringList>

MachineSettingsWidget::MachineSettingsWidget(TavroConnection *connection)
    : QWidget(nullptr), m_connection(connection), m_ui(new Ui::MachineSettingsWidgetLayout)
{
    m_ui->setupUi(this);
    setSettings(m_connection->machineSettings());
    connect(m_connection, &TavroConnection::settingsRecieved, this, &MachineSettingsWidget::setSettings);
    connect(m_ui->updateButton, &QPushButton::released, this, &MachineSettingsWidget::sendSettings);
}

MachineSettingsWidget::~MachineSettingsWidget() = default;

QString MachineSettingsWidget::productLine()
{
    return QStringLiteral("%1 (%2)").arg(QLatin1String(Cyclora::kApplicationName),
                                         QLatin1String(Cyclora::kMakerWebAddress));
}

void MachineSettingsWidget::setSettings(const MachineSettings &settings)
{
    // Plain text: a serial number is whatever the machine's USB descriptor holds,
    // and must not be read as markup.
    const QStringList lines = {
        productLine(),
        tr("Serial Number: %1").arg(m_connection->serialNumber()),
        tr("Firmware Version: %1.%2").arg(settings.firmwaremajorversion()).arg(settings.firmwareminorversion()),
    };
    m_ui->settingsInfo->setPlainText(lines.join(QLatin1Char('\n')));
    m_ui->machineName->setText(TextConversion::fromMessageText(settings.machinename()));
}

void MachineSettingsWidget::sendSettings()
{
    m_connection->setMachineName(m_ui->machineName->text());
}
