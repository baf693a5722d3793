// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/editors/ShortHeatBlockProgrammingWidget.h"

#include "protocol/TextConversion.h"
#include "ui/editors/FieldRangeGuard.h"
#include "ui/editors/FormFields.h"
#include "ui_ShortHeatBlockProgrammingWidget.h"

// Builds the form from its designer layout and has FieldRangeGuard watch the block temperature in
// Celsius and the hold time in minutes.
ShortHeatBlockProgrammingWidget::ShortHeatBlockProgrammingWidget(QWidget *parent)
    : QWidget(parent), m_ui(new Ui::ShortHeatBlockProgrammingWidget)
{
    m_ui->setupUi(this);
    setStyleSheet(FormFields::fieldStyleSheet());
    FieldRangeGuard::watch(m_ui->startTemp, FieldRangeGuard::Unit::Celsius);
    FieldRangeGuard::watch(m_ui->time, FieldRangeGuard::Unit::Minutes);
}

ShortHeatBlockProgrammingWidget::~ShortHeatBlockProgrammingWidget() = default;

void ShortHeatBlockProgrammingWidget::setProtocol(const ShortLinearRampProtocol &protocol)
{
    m_ui->protocolName->setText(TextConversion::fromMessageText(protocol.protocolname()));
    // Only the start temperature is shown. The record's final temperature has no field, because
    // protocol() writes the same value to both.
    FormFields::showTemperature(m_ui->startTemp, protocol.starttemp());
    m_ui->time->setValue(FormFields::spinValue(protocol.time() / FormFields::kSecondsPerMinute));
}

ShortLinearRampProtocol ShortHeatBlockProgrammingWidget::protocol() const
{
    // One field feeds both ends of the ramp, so a hold at 95 goes out as start 95 and final 95.
    const float holdTemp = static_cast<float>(m_ui->startTemp->value());
    ShortLinearRampProtocol protocol;
    protocol.set_protocolname(TextConversion::toMessageText(m_ui->protocolName->text()));
    protocol.set_starttemp(holdTemp);
    protocol.set_finaltemp(holdTemp);
    // The field holds minutes and the record holds seconds. The cast comes first, so the product
    // is computed in quint32.
    protocol.set_time(static_cast<quint32>(m_ui->time->value()) * FormFields::kSecondsPerMinute);
    return protocol;
}
