// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "sim/SimulatedMachine.h"

#include "sim/MachineMessageEncoder.h"

#include <algorithm>
#include <cmath>

namespace {

// Machine time is simulated in slices no longer than this, so that a step ends
// within this much of its due time however far the clock is moved at once.
constexpr qint64 kSimulationStepMs = 20;
// How fast block and lid close the last degrees before their set points: with
// these gains the rate limit, not the approach, governs all but the last 0.5 °C
// of the block and the last 1 °C of the lid, and neither overshoots.
constexpr double kBlockApproachPerSecond = 3.0;
// With this lower gain the lid eases in over its last degree rather than the last half degree of
// the block.
constexpr double kLidApproachPerSecond = 0.5;
// A heater with a fault manages only this fraction of its rate.
constexpr double kSlowHeaterFactor = 0.25;
// Time constants of the parts left to themselves, and of the probe's lag.
constexpr double kBlockCoolingSeconds = 120.0;
constexpr double kLidCoolingSeconds = 300.0;
// The probe follows the block temperature with this time constant, so it lags it by seconds.
constexpr double kProbeLagSeconds = 4.0;
// Steps of no duration walked in a row before the run is taken as finished; a
// protocol of cycle steps jumping to one another cannot keep the machine busy.
constexpr int kMaxStepsWithoutTime = 10000;
// The name a machine gets when none is given.
constexpr char kDefaultMachineName[] = "Simulated Cycler";

// What a new machine holds: a classic PCR protocol of 30 cycles.
struct FactoryStep
{
    StepType type;
    float target;
    quint32 time;
};
constexpr float kFactoryLidTemp = 105.0f;
// Step 5 is a cycle jumping back to step 2; its time is the number of passes. settleFrom starts at
// cycle 1 and counts each time step 5 is met, jumping while the count is at most kFactoryCycles.
// With 30, steps 2 to 4 run 30 times, then the run moves on to step 6.
constexpr FactoryStep kFactorySteps[] = {
    {HOLD, 94.0f, 120},
    {HOLD, 94.0f, 30},
    {HOLD, 60.0f, 30},
    {HOLD, 72.0f, 30},
    {CYCLE, 2.0f, SimulatedMachine::kFactoryCycles},
    {HOLD, 72.0f, 60},
    {HOLD, 20.0f, 30},
};

PCRProtocol factoryProtocol()
{
    PCRProtocol protocol;
    protocol.set_protocolname(SimulatedMachine::kFactoryProtocolName);
    protocol.set_lidtemp(kFactoryLidTemp);
    for (const FactoryStep &factoryStep : kFactorySteps) {
        PCRStep *step = protocol.add_steps();
        step->set_stepname("");
        step->set_target(factoryStep.target);
        step->set_time(factoryStep.time);
        step->set_type(factoryStep.type);
    }
    return protocol;
}

// Each step moves a share of the gap that grows with gain and time, bounded by the rate limit.
// With a gap of 34 °C, a rate of 4 °C/s and 0.02 s, the share is about 1.98 °C, but the limit of
// 0.08 °C applies. With a gap of 0.1 °C the share of about 0.006 °C applies instead.
float toward(float value, float target, double maxRate, double gain, double seconds)
{
    const double difference = double(target) - double(value);
    const double limit = maxRate * seconds;
    const double change = qBound(-limit, difference * (1.0 - std::exp(-gain * seconds)), limit);
    return static_cast<float>(value + change);
}

// This is first-order decay toward the target. Over a 20 ms slice with a 4 s time constant, it
// closes about 0.5% of the gap.
float relax(float value, float target, double timeConstant, double seconds)
{
    return static_cast<float>(value + (double(target) - double(value)) * (1.0 - std::exp(-seconds / timeConstant)));
}

float blockTarget(float target)
{
    // A NaN target holds the block at ambient; any other target is clamped to the block's range.
    if (std::isnan(target))
        return SimulatedMachine::kAmbientTemp;
    return qBound(SimulatedMachine::kMinBlockTemp, target, SimulatedMachine::kMaxBlockTemp);
}

// The machine keeps names as 8-bit text, one byte per character.
std::string machineNameText(const QString &name)
{
    // The name is cut to kMaxNameLength bytes, the same limit applied to names received in
    // settings.
    return name.toLatin1().left(SimulatedMachine::kMaxNameLength).toStdString();
}

QString fromMachineText(const std::string &text)
{
    return QString::fromLatin1(text.data(), int(text.size()));
}

bool isRunnable(const PCRStep &step)
{
    // Only heating and holding steps run; cycle steps and steps of unknown type are walked past by
    // settleFrom.
    return step.IsInitialized() && (step.type() == HOLD || step.type() == LINEAR_RAMP);
}

} // namespace

SimulatedMachine::SimulatedMachine(const QString &serialNumber, const QString &name, quint32 firmwareMajor,
                                   quint32 firmwareMinor)
    : m_serialNumber(serialNumber), m_random(static_cast<std::mt19937::result_type>(qHash(serialNumber)))
{
    m_settings.set_machinename(machineNameText(name.isEmpty() ? QString::fromLatin1(kDefaultMachineName) : name));
    m_settings.set_firmwaremajorversion(firmwareMajor);
    m_settings.set_firmwareminorversion(firmwareMinor);
    // A machine keeps its last protocol; a new one holds the factory's.
    m_program = factoryProtocol();
}

void SimulatedMachine::setRampRates(float blockHeating, float blockCooling, float lidHeating)
{
    // A rate of zero or less keeps the default, and anything above kMaxRampRate is clamped to it.
    const auto rate = [](float asked, float fallback) { return asked > 0.0f ? qMin(asked, kMaxRampRate) : fallback; };
    m_blockHeatingRate = rate(blockHeating, kBlockRampRate);
    m_blockCoolingRate = rate(blockCooling, kBlockRampRate);
    m_lidHeatingRate = rate(lidHeating, kLidRampRate);
}

void SimulatedMachine::setFactoryCycles(quint32 cycles)
{
    // Only the factory program is changed, and in it every cycle step's pass count; an uploaded
    // program is left alone.
    if (programName() != QLatin1String(kFactoryProtocolName))
        return;
    for (PCRStep &step : *m_program.mutable_steps()) {
        if (step.type() == CYCLE)
            step.set_time(cycles);
    }
}

QString SimulatedMachine::machineName() const
{
    return fromMachineText(m_settings.machinename());
}

QString SimulatedMachine::programName() const
{
    return fromMachineText(m_program.protocolname());
}

bool SimulatedMachine::receiveOutputReport(const unsigned char *data, size_t length)
{
    // The machine uses unnumbered reports: report id 0, then the frame slice.
    if (data == nullptr || length < 2 || data[0] != 0) {
        ++m_ignoredCount;
        return false;
    }
    // A slice is capped at HostFrameDecoder::kSliceSize, and bytes beyond that are dropped.
    const int sliceLength = static_cast<int>(qMin<size_t>(length - 1, HostFrameDecoder::kSliceSize));
    m_decoder.addSlice(QByteArray(reinterpret_cast<const char *>(data + 1), sliceLength));
    // Here takeFrames gets false; flushInput passes true once the program has finished writing.
    for (const HostFrameDecoder::Frame &frame : m_decoder.takeFrames(false))
        handleFrame(frame);
    return true;
}

void SimulatedMachine::flushInput()
{
    for (const HostFrameDecoder::Frame &frame : m_decoder.takeFrames(true))
        handleFrame(frame);
}

void SimulatedMachine::handleFrame(const HostFrameDecoder::Frame &frame)
{
    if (!frame.valid) {
        ++m_ignoredCount;
        return;
    }
    // Every frame is counted by type before its content is parsed.
    ++m_messageCounts[frame.type];
    const char *data = frame.payload.constData();
    const int size = frame.payload.size();
    switch (frame.type) {
    case ACTION: {
        Action action;
        action.ParseFromArray(data, size);
        handleAction(action);
        break;
    }
    case PCR_PROTOCOL: {
        PCRProtocol protocol;
        protocol.ParseFromArray(data, size);
        // While uploads are refused, a received protocol is counted but neither stored nor
        // started.
        if (!m_refusesUploads)
            loadProgram(protocol);
        break;
    }
    case MACHINE_SETTINGS: {
        MachineSettings settings;
        settings.ParseFromArray(data, size);
        // Only the machine name is taken from received settings, cut to kMaxNameLength; the
        // firmware version cannot be changed this way.
        m_settings.set_machinename(settings.machinename().substr(0, kMaxNameLength));
        break;
    }
    case SOFTWARE_SETTINGS:
        m_softwareSettings.ParseFromArray(data, size);
        m_hasSoftwareSettings = true;
        break;
    default:
        // State reports and short protocols go from machine to program only.
        ++m_ignoredCount;
        break;
    }
}

void SimulatedMachine::handleAction(const Action &action)
{
    ++m_actionCounts[action.type()];
    switch (action.type()) {
    case SET_STATE:
        command(action.status());
        break;
    case GET_MACHINE_SETTINGS:
        send(MACHINE_SETTINGS, m_settings);
        break;
    case GET_CURRENT_PROGRAM:
        send(PCR_PROTOCOL, m_program);
        break;
    default:
        ++m_ignoredCount;
        break;
    }
}

// The outgoing queue is bounded too: past kMaxQueuedReports the oldest reports go.
void SimulatedMachine::queueReports(const QVector<QByteArray> &reports, qint64 releaseAtMs)
{
    for (const QByteArray &report : reports)
        m_output.push_back({releaseAtMs, report});
    while (m_output.size() > size_t(kMaxQueuedReports))
        m_output.pop_front();
}

QVector<QByteArray> SimulatedMachine::takeInputReports()
{
    QVector<QByteArray> reports;
    // Taking stops at the first report not yet due. Reports queued behind a held-back one wait for
    // it, even if they are due themselves, so the stream keeps its order.
    while (!m_output.empty() && m_output.front().releaseAtMs <= m_clockMs) {
        reports.append(m_output.front().report);
        m_output.pop_front();
    }
    return reports;
}

bool SimulatedMachine::hasInputReports() const
{
    return !m_output.empty() && m_output.front().releaseAtMs <= m_clockMs;
}

void SimulatedMachine::setReportPeriodMs(qint64 milliseconds)
{
    // The period is at least 1 ms, and the next report comes one full period from now.
    m_reportPeriodMs = qMax<qint64>(1, milliseconds);
    m_nextReportMs = m_clockMs + m_reportPeriodMs;
}

void SimulatedMachine::setNoise(float standardDeviation)
{
    m_noise = qMax(0.0f, standardDeviation);
}

void SimulatedMachine::advance(qint64 milliseconds)
{
    // Input is flushed first, so commands sent just before time moves take effect from its first
    // slice.
    flushInput();
    while (milliseconds > 0) {
        // Each slice ends at a report time, after 20 ms, or when the time runs out, whichever
        // comes first. With the clock at 990, the next report due at 1000 and 50 ms to go, the
        // slices are 10 ms (then the report), 20 ms and 20 ms. The minimum of 1 ms keeps the loop
        // moving even when a report is overdue.
        const qint64 slice = qMax<qint64>(1, std::min({milliseconds, kSimulationStepMs, m_nextReportMs - m_clockMs}));
        simulate(slice);
        milliseconds -= slice;
        if (m_clockMs >= m_nextReportMs) {
            sendState();
            // Moving on by one period rather than from the clock keeps reports on a fixed grid
            // across any advance.
            m_nextReportMs += m_reportPeriodMs;
        }
    }
}

void SimulatedMachine::simulate(qint64 milliseconds)
{
    // Temperatures change before the run is updated, so a hold is judged on the block temperature
    // at the end of the slice.
    m_clockMs += milliseconds;
    updateTemperatures(static_cast<double>(milliseconds) / 1000.0);
    updateRun(milliseconds);
}

float SimulatedMachine::protocolLidTemp() const
{
    const float lid = m_program.lidtemp();
    // A NaN lid temperature means ambient, which lidSetPoint treats as not heating; higher values
    // are capped at kMaxLidTemp.
    if (std::isnan(lid))
        return kAmbientTemp;
    return qMin(lid, kMaxLidTemp);
}

// When this gives false, for example after a stop, at the end of a run or without power, the block
// drifts toward ambient.
bool SimulatedMachine::blockSetPoint(float &setPoint) const
{
    if (isPowerLost())
        return false;
    switch (m_status) {
    case RUNNING:
        if (!isRunnable(m_currentStep))
            return false;
        setPoint = blockTarget(m_currentStep.target());
        // A linear ramp moves its set point from the block temperature at the step's start. From
        // 60 °C to a target of 72 °C over 10 s, the set point is 66 °C after 5 s and 72 °C from 10
        // s on.
        if (m_currentStep.type() == LINEAR_RAMP && m_currentStep.time() > 0) {
            const double done = qMin(1.0, double(m_stepTimeMs) / (double(m_currentStep.time()) * 1000.0));
            setPoint = static_cast<float>(m_rampStartTemp + (setPoint - m_rampStartTemp) * done);
        }
        return true;
    case START_UP:
    case PAUSED:
        setPoint = m_heldBlockTemp;
        return true;
    default:
        return false;
    }
}

bool SimulatedMachine::lidSetPoint(float &setPoint) const
{
    if (isPowerLost())
        return false;
    switch (m_status) {
    case RUNNING:
    case START_UP:
        setPoint = protocolLidTemp();
        // The lid heats only for a protocol lid temperature above ambient.
        return setPoint > kAmbientTemp;
    case PAUSED:
        setPoint = m_heldLidTemp;
        // A paused run holds the lid only if it was being heated when the pause came.
        return m_lidHeld;
    default:
        return false;
    }
}

void SimulatedMachine::updateTemperatures(double seconds)
{
    float setPoint = 0.0f;
    if (blockSetPoint(setPoint)) {
        // The block cools through the separate cooling rate; a slow heater fault slows only
        // heating.
        const bool heating = setPoint > m_blockTemp;
        const bool slow = heating && m_faults.contains(SLOW_BLOCK_HEATER);
        const double rate = (heating ? m_blockHeatingRate : m_blockCoolingRate) * (slow ? kSlowHeaterFactor : 1.0);
        m_blockTemp = toward(m_blockTemp, setPoint, rate, kBlockApproachPerSecond, seconds);
    } else {
        m_blockTemp = relax(m_blockTemp, kAmbientTemp, kBlockCoolingSeconds, seconds);
    }

    // The lid only heats; above its set point it cools by itself down to it.
    if (lidSetPoint(setPoint) && m_lidTemp < setPoint) {
        const double rate = m_lidHeatingRate * (m_faults.contains(SLOW_LID_HEATER) ? kSlowHeaterFactor : 1.0);
        m_lidTemp = toward(m_lidTemp, setPoint, rate, kLidApproachPerSecond, seconds);
    } else {
        const float floor = lidSetPoint(setPoint) ? setPoint : kAmbientTemp;
        // The lid cools toward ambient but never below its set point, or below its current value
        // if that is lower. At 105 °C with a set point of 105 °C, the decay gives about 104.98 °C,
        // but the maximum keeps it at 105 °C.
        m_lidTemp = qMax(relax(m_lidTemp, kAmbientTemp, kLidCoolingSeconds, seconds), qMin(floor, m_lidTemp));
    }

    m_probeTemp = relax(m_probeTemp, m_blockTemp, kProbeLagSeconds, seconds);
}

void SimulatedMachine::updateRun(qint64 milliseconds)
{
    if (isPowerLost())
        return;
    if (m_status == START_UP) {
        m_runTimeMs += milliseconds;
        // Warm-up counts as run time and ends once the lid is within kLidReadyBand of the
        // protocol's lid temperature. A protocol with no lid heating therefore starts at once.
        if (m_lidTemp >= protocolLidTemp() - kLidReadyBand)
            m_status = RUNNING;
        return;
    }
    if (m_status != RUNNING)
        return;

    m_runTimeMs += milliseconds;
    // A run whose step is not runnable, because the program has ended or has no steps, finishes
    // here.
    if (!isRunnable(m_currentStep)) {
        finishRun();
        return;
    }
    if (m_currentStep.type() == HOLD) {
        // A hold's time starts counting only once the block is within kHoldBand of the target.
        // After that it keeps counting even if the block wanders, until a power fault clears the
        // flag.
        if (!m_holdReached && std::fabs(m_blockTemp - blockTarget(m_currentStep.target())) <= kHoldBand)
            m_holdReached = true;
        if (!m_holdReached)
            return;
    }
    m_stepTimeMs += milliseconds;
    // Step times are in seconds. A step of 0 s moves on in the slice in which it is reached.
    if (m_stepTimeMs >= qint64(m_currentStep.time()) * 1000)
        moveToNextStep();
}

void SimulatedMachine::enterStep(const PCRStep &step)
{
    m_currentStep = step;
    m_stepTimeMs = 0;
    m_holdReached = false;
    m_rampStartTemp = m_blockTemp;
}

quint32 SimulatedMachine::jumpTarget(const PCRStep &cycleStep) const
{
    // The step number is held in a float; anything that names no step ends the run.
    const float target = cycleStep.target();
    // The negated test also sends NaN to 0. In a program of 6 steps, 7.0 gives 0 and ends the run.
    // The cast truncates, so 2.7 jumps to step 2.
    if (!(target >= 1.0f) || target >= float(m_program.steps_size()) + 1.0f)
        return 0;
    return static_cast<quint32>(target);
}

bool SimulatedMachine::settleFrom(quint32 number)
{
    // Cycle steps take no time: the machine walks through them to the next step
    // that heats or holds, each one met counting a pass.
    for (int walked = 0; walked < kMaxStepsWithoutTime; ++walked) {
        // A number outside the program also stops the walk, such as the 0 jumpTarget gives or a
        // step past the last.
        if (number < 1 || number > quint32(m_program.steps_size()))
            break;
        const PCRStep &step = m_program.steps(int(number - 1));
        if (!step.IsInitialized())
            break;
        if (isRunnable(step)) {
            m_step = number;
            enterStep(step);
            return true;
        }
        if (step.type() == CYCLE) {
            ++m_cycle;
            // Once the pass count exceeds the cycle's time, the walk goes on past the cycle step
            // instead of jumping.
            number = m_cycle <= step.time() ? jumpTarget(step) : number + 1;
        } else {
            ++number; // a step of no kind the machine knows is passed over
        }
    }
    // m_step keeps where the walk stopped. The empty current step is not runnable, so the run
    // finishes at the next update even when the result is ignored.
    m_step = number;
    enterStep(PCRStep());
    return false;
}

void SimulatedMachine::moveToNextStep()
{
    // When no runnable step is left, the run finishes now rather than at the next slice.
    if (!settleFrom(m_step + 1))
        finishRun();
}

void SimulatedMachine::positionAtStart()
{
    m_runTimeMs = 0;
    // The count starts at 1, so the first pass through a cycle's steps is cycle 1.
    m_cycle = 1;
    settleFrom(1);
}

void SimulatedMachine::startRun(Status status)
{
    positionAtStart();
    // The block is held where it stands while a START_UP run waits for the lid.
    m_heldBlockTemp = m_blockTemp;
    m_status = status;
}

void SimulatedMachine::finishRun()
{
    m_status = FINISHED;
    m_currentStep = PCRStep();
    m_stepTimeMs = 0;
}

void SimulatedMachine::holdTemperatures()
{
    float lid = 0.0f;
    m_lidHeld = lidSetPoint(lid);
    m_heldLidTemp = m_lidTemp;
    m_heldBlockTemp = m_blockTemp;
}

void SimulatedMachine::command(Status status)
{
    m_receivedCommands.append(status);
    switch (status) {
    case RUNNING:
        // From STOPPED or FINISHED, RUNNING restarts from step 1 without waiting for the lid. From
        // any other state it goes on from the current position, which after RESET is step 1.
        if (m_status == STOPPED || m_status == FINISHED)
            startRun(RUNNING);
        else
            m_status = RUNNING;
        break;
    case START_UP:
        // A START_UP during a paused or reset run keeps its position and holds the block at its
        // current temperature until the lid is ready.
        if (m_status == STOPPED || m_status == FINISHED) {
            startRun(START_UP);
        } else if (m_status != START_UP) {
            m_heldBlockTemp = m_blockTemp;
            m_status = START_UP;
        }
        break;
    case PAUSED:
        // A pause from STOPPED or FINISHED is ignored, as there is nothing to hold.
        if (m_status == RUNNING || m_status == START_UP || m_status == RESET) {
            holdTemperatures();
            m_status = PAUSED;
        }
        break;
    case STOPPED:
        // A stop keeps the position; with no set point, the block and lid drift to ambient.
        m_status = STOPPED;
        break;
    case RESET:
        // RESET rewinds to step 1 with run time and cycle count reset, but heats nothing.
        positionAtStart();
        m_status = RESET;
        break;
    default:
        // FINISHED is reported, never commanded.
        ++m_ignoredCount;
        break;
    }
}

void SimulatedMachine::loadProgram(const PCRProtocol &protocol)
{
    m_program = protocol;
    // Loading a program also starts it from step 1, first waiting for the lid.
    startRun(START_UP);
}

void SimulatedMachine::injectFault(Error fault)
{
    // Each fault is held at most once, and NO_ERROR is never held.
    if (fault == NO_ERROR || m_faults.contains(fault))
        return;
    m_faults.append(fault);
    // Without power the block drifts; the hold starts counting again only once
    // it is back at the target.
    if (fault == NO_POWER)
        m_holdReached = false;
}

void SimulatedMachine::clearFault(Error fault)
{
    if (!m_faults.removeAll(fault))
        return;
    // Power coming back does not resume a run: it pauses, holding the temperatures reached, until
    // RUNNING is commanded.
    if (fault == NO_POWER && (m_status == RUNNING || m_status == START_UP)) {
        holdTemperatures();
        m_status = PAUSED;
    }
}

void SimulatedMachine::clearFaults()
{
    // The faults are copied first, because clearFault removes from the list being walked.
    const QVector<Error> faults = m_faults;
    for (Error fault : faults)
        clearFault(fault);
}

void SimulatedMachine::injectGarbage(int bytes)
{
    // The byte count is rounded up to whole reports: one byte more than a report gives two
    // reports. The values run from 1 to 255, so no garbage byte is zero.
    const int reportCount =
        (qMax(0, bytes) + MachineMessageEncoder::kReportSize - 1) / MachineMessageEncoder::kReportSize;
    std::uniform_int_distribution<int> byteValue(1, 255);
    QVector<QByteArray> reports;
    for (int i = 0; i < reportCount; ++i) {
        QByteArray report(MachineMessageEncoder::kReportSize, '\0');
        for (char &byte : report)
            byte = static_cast<char>(byteValue(m_random));
        reports.append(report);
    }
    queueReports(reports, m_clockMs);
}

void SimulatedMachine::injectSplitMessage(qint64 holdBackMs, MessageType type)
{
    // A negative hold-back counts as 0. The split waits until a message of this type is sent.
    m_splitHoldBackMs = qMax<qint64>(0, holdBackMs);
    m_splitType = type;
}

Status SimulatedMachine::status() const
{
    // While the power is lost, a run is reported as PAUSED, but m_status stays as it was;
    // updateRun simply does nothing until the power returns.
    if (isPowerLost() && (m_status == RUNNING || m_status == START_UP))
        return PAUSED;
    return m_status;
}

PCRState SimulatedMachine::currentState() const
{
    PCRState state;
    state.set_step(m_step);
    state.set_cycle(m_cycle);
    state.set_timeinsec(timeInSec());
    state.set_steptimeinsec(stepTimeInSec());
    state.set_blocktemp(m_blockTemp);
    state.set_lidtemp(m_lidTemp);
    state.set_probetemp(m_probeTemp);
    state.set_powervoltage(isPowerLost() ? 0.0f : kSupplyVoltage);
    state.set_status(status());
    if (isPowerLost())
        state.set_error(NO_POWER);
    else
        state.set_error(m_faults.isEmpty() ? NO_ERROR : m_faults.last());
    return state;
}

float SimulatedMachine::noisy(float value)
{
    if (m_noise <= 0.0f)
        return value;
    // The deviation comes from m_noise, which setNoise keeps at zero or above.
    std::normal_distribution<float> noise(0.0f, m_noise);
    return value + noise(m_random);
}

void SimulatedMachine::sendState()
{
    PCRState state = currentState();
    state.set_blocktemp(noisy(state.blocktemp()));
    state.set_lidtemp(noisy(state.lidtemp()));
    state.set_probetemp(noisy(state.probetemp()));
    // The zero voltage of a power loss is sent exactly, without noise.
    if (state.powervoltage() > 0.0f)
        state.set_powervoltage(noisy(state.powervoltage()));
    send(CURRENT_STATE, state);
    ++m_statesSent;
    if (state.status() == RUNNING || state.status() == PAUSED || state.status() == START_UP)
        ++m_runStatesSent;
}

void SimulatedMachine::send(int type, const google::protobuf::MessageLite &content)
{
    const QByteArray message = MachineMessageEncoder::message(type, content);
    // The split applies to only one message; resetting to -1 at the end lets later messages of the
    // same type go whole.
    if (m_splitHoldBackMs < 0 || type != m_splitType) {
        queueReports(MachineMessageEncoder::reports(message), m_clockMs);
        return;
    }
    // A short message the program skips comes first, padded so that the
    // message straddles the boundary between two input reports.
    Action echo;
    echo.set_type(SET_STATE);
    echo.set_status(status());
    const QByteArray lead = MachineMessageEncoder::message(ACTION, echo);
    // The padding makes the lead, the padding and half the message fill exactly one report. With
    // 64-byte reports, a 6-byte lead and a 40-byte message, the padding is 64 − 6 − 20 = 38, so
    // the first 20 bytes of the message end the first report.
    const int firstPart = message.size() / 2;
    QByteArray stream = lead;
    stream.append(QByteArray(qMax(0, MachineMessageEncoder::kReportSize - lead.size() - firstPart), '\0'));
    stream.append(message);
    const QVector<QByteArray> reports = MachineMessageEncoder::reports(stream);
    // The first report is due now and the rest after the hold-back. The queue's order keeps any
    // later messages behind them.
    queueReports({reports.first()}, m_clockMs);
    queueReports(reports.mid(1), m_clockMs + m_splitHoldBackMs);
    m_splitHoldBackMs = -1;
}
