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

bool isPcrLayout(const TavroProgram &program)
{
    return program.steps_size() == TavroProgram::kPcrStepCount &&
           program.steps(TavroProgram::kPcrCycleStep - 1).type() == CYCLE;
}

bool isRampLayout(const TavroProgram &program)
{
    return program.steps_size() == TavroProgram::kRampStepCount && program.steps(1).type() == LINEAR_RAMP;
}

// The compact PCR message of a record in the PCR layout. The cycle step's "go
// to" target and the closing hold are fixed by the layout and not read.
ShortPCRProtocol shortPCRFrom(const TavroProgram &program)
{
    ShortPCRProtocol protocol;
    protocol.set_protocolname(program.protocolname());
    protocol.set_lidtemp(program.lidtemp());
    protocol.set_initializationtemp(program.steps(0).target());
    protocol.set_initializationtime(program.steps(0).time());
    protocol.set_denaturationtemp(program.steps(1).target());
    protocol.set_denaturationtime(program.steps(1).time());
    protocol.set_annealingtemp(program.steps(2).target());
    protocol.set_annealingtime(program.steps(2).time());
    protocol.set_extensiontemp(program.steps(3).target());
    protocol.set_extensiontime(program.steps(3).time());
    protocol.set_cyclenumber(program.steps(4).time());
    protocol.set_finalextensiontemp(program.steps(5).target());
    protocol.set_finalextensiontime(program.steps(5).time());
    return protocol;
}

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

ProgrammingWidget::ProgrammingWidget(QWidget *parent) : QWidget(parent), m_ui(new Ui::ProgrammingWidgetLayout)
{
    m_ui->setupUi(this);
    m_ui->protocolType->addItem(tr("PCR"));
    m_ui->protocolType->addItem(tr("Linear Ramp"));
    m_ui->protocolType->addItem(tr("Heat Block"));
    connect(m_ui->protocolType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ProgrammingWidget::indexChanged);

    m_pcrForm = new ShortProgrammingWidget();
    m_rampForm = new ShortLinearRampProgrammingWidget();
    m_heatBlockForm = new ShortHeatBlockProgrammingWidget(nullptr);
    m_ui->stackedWidget->addWidget(m_pcrForm);
    m_ui->stackedWidget->addWidget(m_rampForm);
    m_ui->stackedWidget->addWidget(m_heatBlockForm);
    m_ui->stackedWidget->setCurrentIndex(kFirstFormPage + PcrProtocol);

    m_ui->protocolType->setStyleSheet(FormFields::chooserStyleSheet());
}

ProgrammingWidget::~ProgrammingWidget() = default;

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
    // the user then switches the protocol type.
    const std::string &name = program.protocolname();
    ShortPCRProtocol pcr = shortPCRFrom(TavroProgram::defaultProgram());
    pcr.set_protocolname(name);
    ShortLinearRampProtocol ramp = rampMessage(name, kDefaultRampStartTemp, kDefaultRampFinalTemp, kDefaultRampTime);
    ShortLinearRampProtocol heatBlock =
        rampMessage(name, kDefaultHeatBlockTemp, kDefaultHeatBlockTemp, kDefaultHeatBlockTime);

    m_protocolType = PcrProtocol;
    if (isPcrLayout(program)) {
        pcr = shortPCRFrom(program);
    } else if (isRampLayout(program)) {
        // A heat block is a ramp that ends where it starts; only the exact
        // stored values tell the two kinds apart.
        if (program.steps(0).target() == program.steps(1).target()) {
            heatBlock = shortRampFrom(program);
            m_protocolType = HeatBlockProtocol;
        } else {
            ramp = shortRampFrom(program);
            m_protocolType = LinearRampProtocol;
        }
    }

    m_heatBlockForm->setProtocol(heatBlock);
    m_rampForm->setProtocol(ramp);
    m_pcrForm->setProtocol(pcr);
    m_ui->protocolType->setCurrentIndex(m_protocolType);
    m_ui->stackedWidget->setCurrentIndex(kFirstFormPage + m_protocolType);
}

TavroProgram ProgrammingWidget::program() const
{
    switch (m_ui->protocolType->currentIndex()) {
    case PcrProtocol:
        return programFromShortPCR(m_pcrForm->protocol());
    case LinearRampProtocol:
        return programFromShortRamp(m_rampForm->protocol());
    case HeatBlockProtocol:
        return programFromShortRamp(m_heatBlockForm->protocol());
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
    m_ui->stackedWidget->setCurrentIndex(kFirstFormPage + index);
    if (index != PcrProtocol && index != LinearRampProtocol && index != HeatBlockProtocol)
        qCDebug(lcEditors) << "ERROR: Invalid Protocol Type";
}

void ProgrammingWidget::wrapperSignal(int index)
{
    Q_UNUSED(index)
}
