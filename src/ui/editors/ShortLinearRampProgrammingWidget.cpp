// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/editors/ShortLinearRampProgrammingWidget.h"

#include "protocol/TextConversion.h"
#include "ui/editors/FieldRangeGuard.h"
#include "ui/editors/FormFields.h"
#include "ui_ShortLinearRampProgrammingWidget.h"

// Builds the form from its designer layout and has FieldRangeGuard watch both temperatures in
// Celsius and the ramp time in minutes.
ShortLinearRampProgrammingWidget::ShortLinearRampProgrammingWidget(QWidget *parent)
    : QWidget(parent), m_ui(new Ui::ShortLinearRampProgrammingWidgetLayout)
{
    m_ui->setupUi(this);
    setStyleSheet(FormFields::fieldStyleSheet());
    FieldRangeGuard::watch(m_ui->startTemp, FieldRangeGuard::Unit::Celsius);
    FieldRangeGuard::watch(m_ui->finalTemp, FieldRangeGuard::Unit::Celsius);
    FieldRangeGuard::watch(m_ui->time, FieldRangeGuard::Unit::Minutes);
}

ShortLinearRampProgrammingWidget::~ShortLinearRampProgrammingWidget() = default;

void ShortLinearRampProgrammingWidget::setProtocol(const ShortLinearRampProtocol &protocol)
{
    m_ui->protocolName->setText(TextConversion::fromMessageText(protocol.protocolname()));
    FormFields::showTemperature(m_ui->startTemp, protocol.starttemp());
    FormFields::showTemperature(m_ui->finalTemp, protocol.finaltemp());
    // The record keeps seconds and the field shows whole minutes, so the stored time is divided by
    // kSecondsPerMinute before FormFields::spinValue hands it to the spin box.
    m_ui->time->setValue(FormFields::spinValue(protocol.time() / FormFields::kSecondsPerMinute));
}

// Reads every field afresh, so the result reflects edits made since setProtocol. Unlike the
// heat-block form, the start and final temperatures are taken from separate fields.
ShortLinearRampProtocol ShortLinearRampProgrammingWidget::protocol() const
{
    ShortLinearRampProtocol protocol;
    protocol.set_protocolname(TextConversion::toMessageText(m_ui->protocolName->text()));
    protocol.set_starttemp(static_cast<float>(m_ui->startTemp->value()));
    protocol.set_finaltemp(static_cast<float>(m_ui->finalTemp->value()));
    // Minutes go back to seconds here. The cast to quint32 comes before the multiplication, so the
    // product is unsigned.
    protocol.set_time(static_cast<quint32>(m_ui->time->value()) * FormFields::kSecondsPerMinute);
    return protocol;
}
