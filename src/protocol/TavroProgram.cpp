// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "protocol/TavroProgram.h"

#include "protocol/ProtocolLogging.h"
#include "protocol/TextConversion.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The estimate walks the steps as the machine would, but repeats of a loop
// that would go the same way are counted at once; only a protocol that loops
// in ways no real one does (a damaged file or a machine's answer) walks this far.
constexpr int kMaxStepsWalked = 1000000;
// What a protocol that never ends has left.
constexpr qint64 kEndless = std::numeric_limits<qint64>::max();

constexpr qint64 kMillisecondsPerDay = qint64{24} * 60 * 60 * 1000;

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
    qCDebug(lcProtocol) << "VornProgram Error: invalid step type";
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

// The time left in a hold or ramp in milliseconds: an overrun step shortens the
// estimate. Counted in 64 bits, so that a step of weeks counts as weeks.
qint64 stepMilliseconds(quint32 stepTime, quint32 elapsed)
{
    return (static_cast<qint64>(stepTime) - static_cast<qint64>(elapsed)) * 1000;
}

qint64 addSaturated(qint64 sum, qint64 term)
{
    if (term > 0 && sum > std::numeric_limits<qint64>::max() - term)
        return std::numeric_limits<qint64>::max();
    if (term < 0 && sum < std::numeric_limits<qint64>::min() - term)
        return std::numeric_limits<qint64>::min();
    return sum + term;
}

std::uint32_t bitsOf(float value)
{
    static_assert(sizeof(std::uint32_t) == sizeof(float), "a float is 32 bits");
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool sameBits(float a, float b)
{
    return bitsOf(a) == bitsOf(b);
}

// The walk of the estimate: the machine's way through the steps (nextStep),
// adding up each step's time, with a loop's repeats counted in one go.
//
// All cycle steps share one counter, which only grows; a cycle step jumps back
// while the counter, just incremented, is at most its cycle number. Between two
// jumps of the same cycle step the walk goes round a loop. If the block starts
// both rounds at the same temperature, the next round goes exactly as the last
// as long as every cycle step met on the way decides as it did: so many rounds
// are added at once as no decision changes, nor the counter passes 2^32, and the
// walk then goes on step by step until it leaves the loop or meets it again.
class EstimateWalk
{
public:
    EstimateWalk(const PCRProtocol &protocol, const PCRState &state, const RampRates &rates)
        : m_protocol(protocol), m_rates(rates), m_present(std::size_t(protocol.steps_size()) + 1, false),
          m_marks(std::size_t(protocol.steps_size()) + 1)
    {
        for (int i = 0; i < protocol.steps_size(); ++i)
            m_present[std::size_t(i) + 1] = protocol.steps(i).IsInitialized();
        m_cycle = state.cycle();
        m_block = state.blocktemp();
    }

    TavroProgram::Remaining walk(quint32 position, quint32 stepTime, qint64 moving)
    {
        m_remaining = moving;
        m_moving = moving;
        for (int walked = 0; present(position) && walked < kMaxStepsWalked; ++walked) {
            const PCRStep &step = at(position);
            switch (step.type()) {
            case HOLD:
                addMoving(m_rates.blockMilliseconds(double(m_block), double(step.target())));
                add(stepMilliseconds(step.time(), stepTime));
                m_block = step.target();
                break;
            case LINEAR_RAMP:
                add(stepMilliseconds(step.time(), stepTime));
                m_block = step.target();
                break;
            default:
                logInvalidStepType();
                break;
            }
            stepTime = 0;
            position = next(position + 1);
            // Nothing shortens the estimate after the first step: it stays as large as it got.
            if (m_remaining == kEndless)
                break;
        }
        return {m_remaining, m_moving};
    }

private:
    struct Decision
    {
        quint32 counter;
        quint32 cycleNumber;
        bool jumped;
    };
    struct Mark
    {
        bool set = false;
        quint32 counter = 0;
        float block = 0.0f;
        qint64 remaining = 0;
        qint64 moving = 0;
        std::size_t decisions = 0;
    };

    bool present(quint32 position) const { return position < m_present.size() && m_present[position]; }
    const PCRStep &at(quint32 position) const { return m_protocol.steps(int(position - 1)); }
    void add(qint64 milliseconds) { m_remaining = addSaturated(m_remaining, milliseconds); }
    void addMoving(qint64 milliseconds)
    {
        add(milliseconds);
        m_moving = addSaturated(m_moving, milliseconds);
    }

    // The step the walk goes on with after it arrived at this position.
    quint32 next(quint32 position)
    {
        if (!present(position) || at(position).type() != CYCLE)
            return position;
        const PCRStep &loop = at(position);
        ++m_cycle;
        const bool jumped = m_cycle <= loop.time();
        m_decisions.push_back({m_cycle, loop.time(), jumped});
        if (!jumped)
            return position + 1;
        repeatRounds(position);
        return stepNumberFromTarget(loop.target());
    }

    // Called as the cycle step at this position jumps back.
    void repeatRounds(quint32 position)
    {
        Mark &mark = m_marks[position];
        if (mark.set && sameBits(mark.block, m_block)) {
            const std::size_t first = mark.decisions;
            const quint64 perRound = m_decisions.size() - first;
            quint64 rounds = std::numeric_limits<quint64>::max();
            bool endless = true;
            for (std::size_t i = first; i < m_decisions.size(); ++i) {
                const Decision &decision = m_decisions[i];
                rounds = qMin<quint64>(rounds, (quint64(0xFFFFFFFFu) - decision.counter) / perRound);
                if (decision.jumped)
                    rounds = qMin<quint64>(rounds, (quint64(decision.cycleNumber) - decision.counter) / perRound);
                // A round in which every cycle step jumps back, whatever the counter, never ends.
                if (!decision.jumped || decision.cycleNumber != 0xFFFFFFFFu)
                    endless = false;
            }
            if (endless) {
                m_remaining = kEndless;
                m_moving = kEndless;
                return;
            }
            if (rounds > 0) {
                const qint64 perRoundTime = m_remaining - mark.remaining;
                const qint64 perRoundMoving = m_moving - mark.moving;
                const qint64 most = std::numeric_limits<qint64>::max() / qMax<qint64>(perRoundTime, 1);
                const qint64 mostMoving = std::numeric_limits<qint64>::max() / qMax<qint64>(perRoundMoving, 1);
                m_remaining =
                    rounds > quint64(most) ? kEndless : addSaturated(m_remaining, perRoundTime * qint64(rounds));
                m_moving =
                    rounds > quint64(mostMoving) ? kEndless : addSaturated(m_moving, perRoundMoving * qint64(rounds));
                m_cycle += quint32(rounds * perRound);
                // What was marked before belongs to the rounds now counted.
                std::fill(m_marks.begin(), m_marks.end(), Mark());
                m_decisions.clear();
            }
        }
        m_marks[position] = {true, m_cycle, m_block, m_remaining, m_moving, m_decisions.size()};
    }

    const PCRProtocol &m_protocol;
    const RampRates &m_rates;
    std::vector<bool> m_present;
    std::vector<Mark> m_marks;
    std::vector<Decision> m_decisions;
    quint32 m_cycle = 0;
    float m_block = 0.0f;
    qint64 m_remaining = 0;
    qint64 m_moving = 0;
};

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

TavroProgram::TavroProgram(const PCRProtocol &protocol) : m_protocol(protocol) {}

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

    PCRStep step = stepAt(cursor);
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
    const qint64 remaining = remainingMilliseconds(state) % kMillisecondsPerDay;
    return QTime(0, 0).addMSecs(static_cast<int>(remaining < 0 ? remaining + kMillisecondsPerDay : remaining));
}

qint64 TavroProgram::remainingMilliseconds(const PCRState &state, const RampRates &rates) const
{
    return remaining(state, rates).totalMs;
}

TavroProgram::Remaining TavroProgram::remaining(const PCRState &state, const RampRates &rates) const
{
    qint64 lidWarmUp = 0;
    // The lid heats before the first step starts.
    if (state.step() == 1 && m_protocol.lidtemp() > state.lidtemp())
        lidWarmUp = rates.lidMilliseconds(double(m_protocol.lidtemp()) - double(state.lidtemp()));
    return EstimateWalk(m_protocol, state, rates).walk(state.step(), state.steptimeinsec(), lidWarmUp);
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
