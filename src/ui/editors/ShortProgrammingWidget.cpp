// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/editors/ShortProgrammingWidget.h"

#include "protocol/TextConversion.h"
#include "ui/editors/EditorsLogging.h"
#include "ui/editors/FieldRangeGuard.h"
#include "ui/editors/FormFields.h"
#include "ui_ShortProgrammingWidget.h"

#include <initializer_list>

namespace {

// These are rows of the lid chooser and must match the order of its items in the form: row 0 is
// the heated lid and row 1 the cold one.
constexpr int kLidOnIndex = 0;
constexpr int kLidOffIndex = 1;

// The picture is scaled to the width the field columns below it were placed for.
const char kProfilePicture[] = "<img src=':/Resources/schema.png' width=400 />";

// Any row but kLidOnIndex gives the off temperature, including -1 from an empty chooser.
float lidTempForIndex(int index)
{
    return index == kLidOnIndex ? ShortProgrammingWidget::kLidOnTemp : ShortProgrammingWidget::kLidOffTemp;
}

} // namespace

// Builds the form and connects the lid chooser to the tracing slot. It then sets range watches:
// Celsius for the five stage temperatures, seconds for their five times and cycles for the cycle
// count.
ShortProgrammingWidget::ShortProgrammingWidget(QWidget *parent)
    : QWidget(parent), m_ui(new Ui::ShortProgrammingWidgetLayout)
{
    m_ui->setupUi(this);
    setStyleSheet(FormFields::fieldStyleSheet());
    // QOverload picks the int form of currentIndexChanged, which Qt 5 also declares with a QString
    // argument.
    connect(m_ui->protocolLidTemp, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ShortProgrammingWidget::comboTest);
    m_ui->protocolLidTemp->setStyleSheet(FormFields::chooserStyleSheet());
    // The label named temp carries the profile picture, not a temperature.
    m_ui->temp->setText(QString::fromLatin1(kProfilePicture));

    using Unit = FieldRangeGuard::Unit;
    // The five stage temperatures share one unit, so they are collected in a list and watched in a
    // loop; the times below follow the same pattern.
    const std::initializer_list<QAbstractSpinBox *> temperatures = {m_ui->initializationTemp, m_ui->denaturationTemp,
                                                                    m_ui->annealingTemp, m_ui->extensionTemp,
                                                                    m_ui->finalExtensionTemp};
    for (QAbstractSpinBox *temperature : temperatures)
        FieldRangeGuard::watch(temperature, Unit::Celsius);
    const std::initializer_list<QAbstractSpinBox *> times = {m_ui->initializationTime, m_ui->denaturationTime,
                                                             m_ui->annealingTime, m_ui->extensionTime,
                                                             m_ui->finalExtensionTime};
    for (QAbstractSpinBox *time : times)
        FieldRangeGuard::watch(time, Unit::Seconds);
    FieldRangeGuard::watch(m_ui->cycleNumber, Unit::Cycles);
}

ShortProgrammingWidget::~ShortProgrammingWidget() = default;

void ShortProgrammingWidget::setProtocol(const ShortPCRProtocol &protocol)
{
    m_ui->protocolName->setText(TextConversion::fromMessageText(protocol.protocolname()));
    // Only the exact "off" temperature means the lid stays cold; a machine or a
    // file may hold any other lid temperature, and the lid is then heated.
    m_ui->protocolLidTemp->setCurrentIndex(protocol.lidtemp() == kLidOffTemp ? kLidOffIndex : kLidOnIndex);
    FormFields::showTemperature(m_ui->initializationTemp, protocol.initializationtemp());
    // Unlike the ramp forms, PCR times are shown in seconds as stored, with no minute conversion.
    m_ui->initializationTime->setValue(FormFields::spinValue(protocol.initializationtime()));
    FormFields::showTemperature(m_ui->denaturationTemp, protocol.denaturationtemp());
    m_ui->denaturationTime->setValue(FormFields::spinValue(protocol.denaturationtime()));
    FormFields::showTemperature(m_ui->annealingTemp, protocol.annealingtemp());
    m_ui->annealingTime->setValue(FormFields::spinValue(protocol.annealingtime()));
    FormFields::showTemperature(m_ui->extensionTemp, protocol.extensiontemp());
    m_ui->extensionTime->setValue(FormFields::spinValue(protocol.extensiontime()));
    m_ui->cycleNumber->setValue(FormFields::spinValue(protocol.cyclenumber()));
    FormFields::showTemperature(m_ui->finalExtensionTemp, protocol.finalextensiontemp());
    m_ui->finalExtensionTime->setValue(FormFields::spinValue(protocol.finalextensiontime()));
}

// Rebuilds the whole record from the fields. The lid comes back as one of two temperatures, so a
// loaded lid of 100 shows as the heated row and returns as kLidOnTemp, 105.
ShortPCRProtocol ShortProgrammingWidget::protocol() const
{
    ShortPCRProtocol protocol;
    protocol.set_protocolname(TextConversion::toMessageText(m_ui->protocolName->text()));
    // The lid temperature comes from the chooser row and is never read from a field, so it can
    // only be one of the two constants.
    protocol.set_lidtemp(lidTempForIndex(m_ui->protocolLidTemp->currentIndex()));
    protocol.set_initializationtemp(static_cast<float>(m_ui->initializationTemp->value()));
    protocol.set_initializationtime(static_cast<quint32>(m_ui->initializationTime->value()));
    protocol.set_denaturationtemp(static_cast<float>(m_ui->denaturationTemp->value()));
    protocol.set_denaturationtime(static_cast<quint32>(m_ui->denaturationTime->value()));
    protocol.set_annealingtemp(static_cast<float>(m_ui->annealingTemp->value()));
    protocol.set_annealingtime(static_cast<quint32>(m_ui->annealingTime->value()));
    protocol.set_extensiontemp(static_cast<float>(m_ui->extensionTemp->value()));
    protocol.set_extensiontime(static_cast<quint32>(m_ui->extensionTime->value()));
    protocol.set_cyclenumber(static_cast<quint32>(m_ui->cycleNumber->value()));
    protocol.set_finalextensiontemp(static_cast<float>(m_ui->finalExtensionTemp->value()));
    protocol.set_finalextensiontime(static_cast<quint32>(m_ui->finalExtensionTime->value()));
    return protocol;
}

// Only traces the lid choice under lcEditors: choosing row 1 prints 1 followed by kLidOffTemp, 25.
// Nothing in the form depends on it.
void ShortProgrammingWidget::comboTest(int value)
{
    qCDebug(lcEditors) << value << lidTempForIndex(value);
}
