// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/monitor/MachineSettingsWidget.h"

#include "device/TavroConnection.h"
#include "protocol/TextConversion.h"
#include "ui/common/Constants.h"
#include "ui_MachineSettingsWidget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStringList>

// The widget is created without a parent. The connection must be non-null, since it is used right
// away for the first settings and the serial number.
MachineSettingsWidget::MachineSettingsWidget(TavroConnection *connection)
    : QWidget(nullptr), m_connection(connection), m_ui(new Ui::MachineSettingsWidgetLayout)
{
    m_ui->setupUi(this);
    // In the empty row between the name and the machine's details.
    m_twinNameNotice = new QLabel;
    m_twinNameNotice->setObjectName(QStringLiteral("twinNameNotice"));
    m_twinNameNotice->setWordWrap(true);
    // label_16's font is copied so that the notice and the rates text match the page's other
    // labels.
    m_twinNameNotice->setFont(m_ui->label_16->font());
    m_twinNameNotice->setStyleSheet(QStringLiteral("QLabel#twinNameNotice {color: #ffcc33;}"));
    m_twinNameNotice->hide();
    m_ui->gridLayout->addWidget(m_twinNameNotice, 1, 0);
    // Below the machine's details: how fast it moves, as learned from its runs.
    auto *rates = new QHBoxLayout;
    m_learnedRates = new QLabel;
    m_learnedRates->setObjectName(QStringLiteral("learnedRates"));
    m_learnedRates->setWordWrap(true);
    m_learnedRates->setFont(m_ui->label_16->font());
    m_forgetRates = new QPushButton(tr("Forget"));
    m_forgetRates->setObjectName(QStringLiteral("forgetRatesButton"));
    m_forgetRates->setToolTip(tr("Go back to the default rates; learn again only from runs after this"));
    rates->addWidget(m_learnedRates, 1);
    rates->addWidget(m_forgetRates);
    m_ui->gridLayout->addLayout(rates, 3, 0);
    // The labels must exist before this call, which shows a default-constructed LearnedRates until
    // real rates arrive.
    showLearnedRates(LearnedRates());
    // Forget only emits forgetRatesRequested; the text changes once showLearnedRates is called
    // again with the new rates.
    connect(m_forgetRates, &QPushButton::clicked, this, &MachineSettingsWidget::forgetRatesRequested);
    // The page starts from the settings the connection holds and is then refreshed on each
    // settingsRecieved. Each refresh overwrites the name field, so an unsent edit is lost when new
    // settings arrive.
    setSettings(m_connection->machineSettings());
    connect(m_connection, &TavroConnection::settingsRecieved, this, &MachineSettingsWidget::setSettings);
    connect(m_ui->updateButton, &QPushButton::released, this, &MachineSettingsWidget::sendSettings);
}

MachineSettingsWidget::~MachineSettingsWidget() = default;

// The line joins the application's name and the maker's web address from the shared constants.
QString MachineSettingsWidget::productLine()
{
    return QStringLiteral("%1 (%2)").arg(QLatin1String(Cyclora::kApplicationName),
                                         QLatin1String(Cyclora::kMakerWebAddress));
}

// The version is major and minor joined by a dot without padding: 2 and 5 show as 2.5, and 2 and
// 10 as 2.10.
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

// Only the name is sent; the field keeps the typed text until the machine reports its settings
// again.
void MachineSettingsWidget::sendSettings()
{
    m_connection->setMachineName(m_ui->machineName->text());
}

// The text is refreshed even when the notice is hidden, and it always quotes the name the
// connection currently holds.
void MachineSettingsWidget::showTwinNameNotice(bool shown)
{
    m_twinNameNotice->setText(
        tr("Another machine with this serial number is also named \"%1\", so Cyclora cannot tell their runs apart. "
           "Give this machine a name of its own above and press Update.")
            .arg(m_connection->machineName()));
    m_twinNameNotice->setVisible(shown);
}

// Rates are formatted in the user's locale with one decimal. A single run takes the singular
// sentence; any other count, such as 3, takes "learned from 3 runs". Forget is enabled only while
// rates are not empty.
void MachineSettingsWidget::showLearnedRates(const LearnedRates &rates)
{
    const QLocale locale;
    if (rates.isEmpty()) {
        m_learnedRates->setText(tr("Heating and cooling %1 °C/s (the default), until learned from a complete run")
                                    .arg(locale.toString(RampRates::kDefaultDegreesPerSecond, 'f', 1)));
    } else {
        const RampRates known = rates.rates();
        const QString heating = locale.toString(known.heating.degreesPerSecond, 'f', 1);
        const QString cooling = locale.toString(known.cooling.degreesPerSecond, 'f', 1);
        m_learnedRates->setText(rates.runCount == 1
                                    ? tr("Heating %1 °C/s, cooling %2 °C/s, learned from 1 run").arg(heating, cooling)
                                    : tr("Heating %1 °C/s, cooling %2 °C/s, learned from %3 runs")
                                          .arg(heating, cooling, locale.toString(rates.runCount)));
    }
    m_forgetRates->setEnabled(!rates.isEmpty());
}
