// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/editors/ProgrammingWidget.h"

#include "ui/editors/EditorsLogging.h"
#include "ui/editors/FormFields.h"
#include "ui/editors/ShortHeatBlockProgrammingWidget.h"
#include "ui/editors/ShortLinearRampProgrammingWidget.h"
#include "ui/editors/ShortProgrammingWidget.h"
#include "ui_ProgrammingWidget.h"

namespace {

// Stack page 0 is the empty page; the forms follow it in protocol type order.
constexpr int kFirstFormPage = 1;

// What the ramp and heat-block forms show when the loaded record is of another kind.
constexpr float kDefaultRampStartTemp = 70.0f;
constexpr float kDefaultRampFinalTemp = 40.0f;
constexpr quint32 kDefaultRampTime = 600;
constexpr float kDefaultHeatBlockTemp = 35.0f;
constexpr quint32 kDefaultHeatBlockTime = 600;

// Start temperature comes from step 0; final temperature and time come from step 1. The record is
// read as having at least two steps.
ShortLinearRampProtocol shortRampFrom(const TavroProgram &program)
{
    ShortLinearRampProtocol protocol;
    protocol.set_protocolname(program.protocolname());
    protocol.set_starttemp(program.steps(0).target());
    protocol.set_finaltemp(program.steps(1).target());
    protocol.set_time(program.steps(1).time());
    return protocol;
}

ShortLinearRampProtocol rampMessage(const std::string &name, float startTemp, float finalTemp, quint32 time)
{
    ShortLinearRampProtocol protocol;
    protocol.set_protocolname(name);
    protocol.set_starttemp(startTemp);
    protocol.set_finaltemp(finalTemp);
    protocol.set_time(time);
    return protocol;
}

} // namespace

// The chooser's item order is the page order of the forms, since a type index picks both the item
// and the page kFirstFormPage + index.
ProgrammingWidget::ProgrammingWidget(QWidget *parent) : QWidget(parent), m_ui(new Ui::ProgrammingWidgetLayout)
{
    m_ui->setupUi(this);
    m_ui->protocolType->addItem(tr("PCR"));
    m_ui->protocolType->addItem(tr("Linear Ramp"));
    m_ui->protocolType->addItem(tr("Heat Block"));
    connect(m_ui->protocolType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ProgrammingWidget::indexChanged);

    // The forms are made without a parent; addWidget reparents them to the stack, which then
    // deletes them.
    m_pcrForm = new ShortProgrammingWidget();
    m_rampForm = new ShortLinearRampProgrammingWidget();
    m_heatBlockForm = new ShortHeatBlockProgrammingWidget(nullptr);
    m_ui->stackedWidget->addWidget(m_pcrForm);
    m_ui->stackedWidget->addWidget(m_rampForm);
    m_ui->stackedWidget->addWidget(m_heatBlockForm);
    // A new editor opens on the PCR form.
    m_ui->stackedWidget->setCurrentIndex(kFirstFormPage + PcrProtocol);

    m_ui->protocolType->setStyleSheet(FormFields::chooserStyleSheet());
}

ProgrammingWidget::~ProgrammingWidget() = default;

// A read-only editor also hides the chooser and its label, so the protocol type cannot be
// switched.
void ProgrammingWidget::setEditable(bool editable)
{
    m_pcrForm->setEnabled(editable);
    m_rampForm->setEnabled(editable);
    m_heatBlockForm->setEnabled(editable);
    m_ui->protocolType->setVisible(editable);
    m_ui->protocolTypeLabel->setVisible(editable);
}

void ProgrammingWidget::loadProgram(const TavroProgram &program)
{
    // Every form is filled under the record's name, so that the name stays when
    // the user then switches the protocol type; the record's own form shows it.
    const std::string &name = program.protocolname();
    // The PCR form always gets the record's shortPCR message. The ramp and heat-block forms get
    // their defaults unless the record is of their kind. A heat-block record fills the heat-block
    // form from its steps, while the ramp form shows 70 to 40 °C over 600 s.
    const ShortPCRProtocol pcr = program.shortPCR();
    ShortLinearRampProtocol ramp = rampMessage(name, kDefaultRampStartTemp, kDefaultRampFinalTemp, kDefaultRampTime);
    ShortLinearRampProtocol heatBlock =
        rampMessage(name, kDefaultHeatBlockTemp, kDefaultHeatBlockTemp, kDefaultHeatBlockTime);

    // One value serves as the chooser index, the page offset and protocolType().
    m_protocolType = static_cast<int>(program.kind());
    if (m_protocolType == HeatBlockProtocol)
        heatBlock = shortRampFrom(program);
    else if (m_protocolType == LinearRampProtocol)
        ramp = shortRampFrom(program);

    m_heatBlockForm->setProtocol(heatBlock);
    m_rampForm->setProtocol(ramp);
    m_pcrForm->setProtocol(pcr);
    // The chooser sends no change signal when its index is already this one, so the page is also
    // set directly on the next line.
    m_ui->protocolType->setCurrentIndex(m_protocolType);
    m_ui->stackedWidget->setCurrentIndex(kFirstFormPage + m_protocolType);
}

TavroProgram ProgrammingWidget::program() const
{
    // The chooser's current index is used, not m_protocolType, so a type the user switched to
    // after loading wins.
    switch (m_ui->protocolType->currentIndex()) {
    case PcrProtocol:
        return programFromShortPCR(m_pcrForm->protocol());
    case LinearRampProtocol:
        return programFromShortRamp(m_rampForm->protocol());
    case HeatBlockProtocol:
        return programFromShortRamp(m_heatBlockForm->protocol());
    // An index matching no type, such as -1 for an empty chooser, gives an empty program.
    default:
        return TavroProgram();
    }
}

TavroProgram ProgrammingWidget::programFromShortPCR(const ShortPCRProtocol &shortProtocol)
{
    return TavroProgram::fromShortPCR(shortProtocol);
}

TavroProgram ProgrammingWidget::programFromShortRamp(const ShortLinearRampProtocol &shortProtocol)
{
    return TavroProgram::fromShortRamp(shortProtocol);
}

// The kind of the last loaded record; switching the chooser does not change it.
int ProgrammingWidget::protocolType() const
{
    return m_protocolType;
}

ShortProgrammingWidget *ProgrammingWidget::pcrForm() const
{
    return m_pcrForm;
}

void ProgrammingWidget::on_protocolType_currentIndexChanged(int index)
{
    // An index of -1 (no item selected) lands on page 0, the empty page.
    m_ui->stackedWidget->setCurrentIndex(kFirstFormPage + index);
    if (index != PcrProtocol && index != LinearRampProtocol && index != HeatBlockProtocol)
        qCDebug(lcEditors) << "ERROR: Invalid Protocol Type";
}

void ProgrammingWidget::wrapperSignal(int index)
{
    Q_UNUSED(index)
}
