// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/monitor/MachineSettingsWidget.h"

#include "device/TavroConnection.h"
#include "protocol/TextConversion.h"
#include "ui/common/Constants.h"
#include "ui_MachineSettingsWidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QStringList>

MachineSettingsWidget::MachineSettingsWidget(TavroConnection *connection)
    : QWidget(nullptr), m_connection(connection), m_ui(new Ui::MachineSettingsWidgetLayout)
{
    m_ui->setupUi(this);
    // In the empty row between the name and the machine's details.
    m_twinNameNotice = new QLabel;
    m_twinNameNotice->setObjectName(QStringLiteral("twinNameNotice"));
    m_twinNameNotice->setWordWrap(true);
    m_twinNameNotice->setFont(m_ui->label_16->font());
    m_twinNameNotice->setStyleSheet(QStringLiteral("QLabel#twinNameNotice {color: #ffcc33;}"));
    m_twinNameNotice->hide();
    m_ui->gridLayout->addWidget(m_twinNameNotice, 1, 0);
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

void MachineSettingsWidget::showTwinNameNotice(bool shown)
{
    m_twinNameNotice->setText(
        tr("Another machine with this serial number is also named \"%1\", so Cyclora cannot tell their runs apart. "
           "Give this machine a name of its own above and press Update.")
            .arg(m_connection->machineName()));
    m_twinNameNotice->setVisible(shown);
}
