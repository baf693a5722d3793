#include "library/TavroProgram.h"

#include "library/LibraryLogging.h"
#include "library/TextConversion.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// Lid and block are both assumed to move at this rate, heating or cooling alike.
constexpr double kRampDegreesPerSecond = 1.5;

// A protocol whose cycle step jumps back billions of times (a damaged file or a
// machine's answer) would otherwise keep the estimate walking for minutes on
// every state report. Real protocols walk a few hundred steps.
constexpr int kMaxStepsWalked = 1000000;

constexpr float kFinalHoldTemp = 20.0f;
constexpr quint32 kFinalHoldTime = 30;
constexpr float kCycleGoesBackTo = 2.0f;
constexpr quint32 kRampStartHoldTime = 1;

// The PCR form's fields for the cycle count and the initial denaturation
// temperature: what the form shows of a record is what the run display counts with.
constexpr quint32 kFormMinCycleNumber = 1;
constexpr quint32 kFormMaxCycleNumber = 99;
constexpr double kFormMinInitializationTemp = 20.0;
constexpr double kFormMaxInitializationTemp = 100.0;
constexpr int kFormTemperatureDecimals = 1;

void logInvalidStepType()
{
    qCDebug(lcLibrary) << "VornProgram Error: invalid step type";
}

void addStep(PCRProtocol &protocol, StepType type, float target, quint32 time)
{
    PCRStep *step = protocol.add_steps();
    step->set_stepname("");
    step->set_target(target);
    step->set_time(time);
    step->set_type(type);
}

// A cycle step's "go to" step is a whole number held in a float; truncate it
// toward zero without undefined behaviour for values no step number can hold.
quint32 stepNumberFromTarget(float target)
{
    if (!(target >= 0.0f) || target >= 4294967296.0f)
        return 0;
    return static_cast<quint32>(target);
}

// Milliseconds to move the given number of degrees, truncated toward zero. A
// machine may report a temperature that is not a number (a failed sensor) or
// absurdly large: count nothing for the former and saturate the latter.
int rampMilliseconds(double degrees)
{
    const double milliseconds = std::fabs(degrees) * 1000.0 / kRampDegreesPerSecond;
    if (std::isnan(milliseconds))
        return 0;
    if (milliseconds >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(milliseconds);
}

// The time left in a hold or ramp, in signed 32-bit milliseconds: an overrun
// step shortens the estimate. Wraps as 32-bit arithmetic would, without
// undefined behaviour.
int stepMilliseconds(quint32 stepTime, quint32 elapsed)
{
    const qint64 milliseconds =
        (static_cast<qint64>(static_cast<qint32>(stepTime)) - static_cast<qint32>(elapsed)) * 1000;
    return static_cast<qint32>(static_cast<quint32>(milliseconds));
}

bool isPcrLayout(const PCRProtocol &protocol)
{
    return protocol.steps_size() == TavroProgram::kPcrStepCount &&
           protocol.steps(TavroProgram::kPcrCycleStep - 1).type() == CYCLE;
}

bool isRampLayout(const PCRProtocol &protocol)
{
    return protocol.steps_size() == TavroProgram::kRampStepCount && protocol.steps(1).type() == LINEAR_RAMP;
}

} // namespace

TavroProgram::TavroProgram(const PCRProtocol &protocol)
    : m_protocol(protocol)
{
}

QString TavroProgram::defaultProtocolName()
{
    return QCoreApplication::translate("TavroProgram", kDefaultProtocolName);
}

TavroProgram TavroProgram::defaultProgram()
{
    ShortPCRProtocol defaults;
    defaults.set_protocolname(TextConversion::toMessageText(defaultProtocolName()));
    defaults.set_lidtemp(105.0f);
    defaults.set_initializationtemp(94.0f);
    defaults.set_initializationtime(120);
    defaults.set_denaturationtemp(94.0f);
    defaults.set_denaturationtime(30);
    defaults.set_annealingtemp(60.0f);
    defaults.set_annealingtime(30);
    defaults.set_extensiontemp(72.0f);
    defaults.set_extensiontime(30);
    defaults.set_cyclenumber(30);
    defaults.set_finalextensiontemp(72.0f);
    defaults.set_finalextensiontime(60);
    return fromShortPCR(defaults);
}

TavroProgram TavroProgram::fromShortPCR(const ShortPCRProtocol &shortProtocol)
{
    PCRProtocol protocol;
    protocol.set_protocolname(shortProtocol.protocolname());
    protocol.set_lidtemp(shortProtocol.lidtemp());
    addStep(protocol, HOLD, shortProtocol.initializationtemp(), shortProtocol.initializationtime());
    addStep(protocol, HOLD, shortProtocol.denaturationtemp(), shortProtocol.denaturationtime());
    addStep(protocol, HOLD, shortProtocol.annealingtemp(), shortProtocol.annealingtime());
    addStep(protocol, HOLD, shortProtocol.extensiontemp(), shortProtocol.extensiontime());
    addStep(protocol, CYCLE, kCycleGoesBackTo, shortProtocol.cyclenumber());
    addStep(protocol, HOLD, shortProtocol.finalextensiontemp(), shortProtocol.finalextensiontime());
    addStep(protocol, HOLD, kFinalHoldTemp, kFinalHoldTime);
    return TavroProgram(protocol);
}

TavroProgram TavroProgram::fromShortRamp(const ShortLinearRampProtocol &shortProtocol)
{
    PCRProtocol protocol;
    protocol.set_protocolname(shortProtocol.protocolname());
    // The compact ramp has no lid temperature of its own.
    protocol.set_lidtemp(shortProtocol.starttemp());
    addStep(protocol, HOLD, shortProtocol.starttemp(), kRampStartHoldTime);
    addStep(protocol, LINEAR_RAMP, shortProtocol.finaltemp(), shortProtocol.time());
    return TavroProgram(protocol);
}

QString TavroProgram::name() const
{
    return TextConversion::fromMessageText(m_protocol.protocolname());
}

void TavroProgram::setName(const QString &name)
{
    m_protocol.set_protocolname(TextConversion::toMessageText(name));
}

TavroProgram::Kind TavroProgram::kind() const
{
    if (isPcrLayout(m_protocol))
        return Kind::Pcr;
    if (isRampLayout(m_protocol)) {
        // Only the exact stored values tell a heat block from a ramp.
        return m_protocol.steps(0).target() == m_protocol.steps(1).target() ? Kind::HeatBlock : Kind::LinearRamp;
    }
    return Kind::Pcr;
}

ShortPCRProtocol TavroProgram::shortPCR() const
{
    if (!isPcrLayout(m_protocol)) {
        ShortPCRProtocol defaults = defaultProgram().shortPCR();
        defaults.set_protocolname(m_protocol.protocolname());
        return defaults;
    }
    // The cycle step's "go to" target and the closing hold are fixed by the layout and not read.
    ShortPCRProtocol protocol;
    protocol.set_protocolname(m_protocol.protocolname());
    protocol.set_lidtemp(m_protocol.lidtemp());
    protocol.set_initializationtemp(m_protocol.steps(0).target());
    protocol.set_initializationtime(m_protocol.steps(0).time());
    protocol.set_denaturationtemp(m_protocol.steps(1).target());
    protocol.set_denaturationtime(m_protocol.steps(1).time());
    protocol.set_annealingtemp(m_protocol.steps(2).target());
    protocol.set_annealingtime(m_protocol.steps(2).time());
    protocol.set_extensiontemp(m_protocol.steps(3).target());
    protocol.set_extensiontime(m_protocol.steps(3).time());
    protocol.set_cyclenumber(m_protocol.steps(kPcrCycleStep - 1).time());
    protocol.set_finalextensiontemp(m_protocol.steps(5).target());
    protocol.set_finalextensiontime(m_protocol.steps(5).time());
    return protocol;
}

quint32 TavroProgram::shownCycleNumber() const
{
    return qBound(kFormMinCycleNumber, shortPCR().cyclenumber(), kFormMaxCycleNumber);
}

float TavroProgram::shownInitializationTemp() const
{
    const float temperature = shortPCR().initializationtemp();
    // A temperature that is not a number shows as the field's lowest value.
    if (std::isnan(temperature))
        return static_cast<float>(kFormMinInitializationTemp);
    // Rounded as the field rounds (through its decimal text), then clamped.
    const double rounded = QString::number(static_cast<double>(temperature), 'f', kFormTemperatureDecimals).toDouble();
    return static_cast<float>(qBound(kFormMinInitializationTemp, rounded, kFormMaxInitializationTemp));
}

PCRStep TavroProgram::stepAt(const PCRState &cursor) const
{
    const quint32 number = cursor.step();
    if (number >= 1 && number <= static_cast<quint32>(m_protocol.steps_size()))
        return m_protocol.steps(static_cast<int>(number - 1));
    return PCRStep();
}

PCRStep TavroProgram::nextStep(PCRState &cursor) const
{
    const PCRStep finished = stepAt(cursor);
    if (finished.IsInitialized()) {
        if (finished.type() == HOLD || finished.type() == LINEAR_RAMP)
            cursor.set_blocktemp(finished.target());
        else
            logInvalidStepType();
    }

    cursor.set_step(cursor.step() + 1);
    cursor.set_steptimeinsec(0);

    const PCRStep step = stepAt(cursor);
    if (!step.IsInitialized())
        return step;
    switch (step.type()) {
    case HOLD:
    case LINEAR_RAMP:
        return step;
    case CYCLE:
        cursor.set_cycle(cursor.cycle() + 1);
        if (cursor.cycle() <= step.time())
            cursor.set_step(stepNumberFromTarget(step.target()));
        else
            cursor.set_step(cursor.step() + 1);
        return stepAt(cursor);
    default:
        logInvalidStepType();
        return step;
    }
}

QTime TavroProgram::remainingTime(const PCRState &state) const
{
    QTime remaining(0, 0, 0, 0);
    PCRState cursor(state);
    PCRStep step = stepAt(cursor);

    // The lid heats before the first step starts.
    if (state.step() == 1 && m_protocol.lidtemp() > state.lidtemp())
        remaining = remaining.addMSecs(rampMilliseconds(double(m_protocol.lidtemp()) - double(state.lidtemp())));

    for (int walked = 0; step.IsInitialized() && walked < kMaxStepsWalked; ++walked) {
        switch (step.type()) {
        case HOLD:
            remaining = remaining.addMSecs(rampMilliseconds(double(cursor.blocktemp()) - double(step.target())));
            remaining = remaining.addMSecs(stepMilliseconds(step.time(), cursor.steptimeinsec()));
            break;
        case LINEAR_RAMP:
            remaining = remaining.addMSecs(stepMilliseconds(step.time(), cursor.steptimeinsec()));
            break;
        default:
            logInvalidStepType();
            break;
        }
        step = nextStep(cursor);
    }
    return remaining;
}

void TavroProgram::incrementName()
{
    static const QRegularExpression counter(QStringLiteral("\\((\\d+)\\)$"));
    const QString current = name();
    const QRegularExpressionMatch match = counter.match(current);
    if (!match.hasMatch()) {
        setName(current + QStringLiteral(" (2)"));
        return;
    }
    bool fits = false;
    qint64 number = match.captured(1).toInt(&fits);
    if (!fits)
        number = 0;
    setName(current.left(match.capturedStart()) + QLatin1Char('(') + QString::number(number + 1) + QLatin1Char(')'));
}
