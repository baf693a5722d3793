// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "LabLoadGenerator.h"

#include "lab/LabMessages.h"
#include "library/ProgramExporter.h"
#include "protocol/TavroProgram.h"

#include <QTimeZone>
#include <QUuid>

#include <cmath>

namespace {

// QUuid::Id128 gives 32 hex digits without dashes; the first 12 follow the prefix.
constexpr int kClientIdRandomLength = 12;
constexpr char kClientIdPrefix[] = "cyclora-";
constexpr qint64 kMsPerSecond = 1000;
// What a run of the default protocol looks like: its length, the step and cycle
// it is in, and a block that goes between denaturing and annealing.
constexpr qint64 kRunSeconds = 2LL * 3600;
constexpr int kSecondsPerCycle = 140;
constexpr int kCycleStep = 3;
constexpr double kMidBlock = 77.0;
constexpr double kBlockSwing = 17.0;
constexpr double kLid = 105.0;
constexpr double kProbeLag = 0.4;

} // namespace

// The whole lab is built up front, with one run uuid per machine. Serials run across PCs: with 4
// machines per PC, the second PC's first machine is SIM-0005. PC names are padded to three digits,
// as in Bench PC 001.
LabLoadGenerator::LabLoadGenerator(int pcs, int machinesPerPc, QObject *parent)
    : QObject(parent), m_machinesPerPc(machinesPerPc), m_machineCount(pcs * machinesPerPc)
{
    const TavroProgram program = TavroProgram::defaultProgram();
    m_protocolName = program.name();
    m_protocolText = ProgramExporter::programText(program);
    for (int p = 0; p < pcs; ++p) {
        Pc pc;
        pc.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        pc.name = QStringLiteral("Bench PC %1").arg(p + 1, 3, 10, QLatin1Char('0'));
        for (int m = 0; m < machinesPerPc; ++m) {
            Machine machine;
            machine.serial = QStringLiteral("SIM-%1").arg(p * machinesPerPc + m + 1, 4, 10, QLatin1Char('0'));
            machine.name = QStringLiteral("Bench %1").arg(m + 1);
            machine.runUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            pc.machines.append(machine);
        }
        m_pcs.append(pc);
    }
    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(kTickMs);
    connect(&m_ticker, &QTimer::timeout, this, &LabLoadGenerator::tick);
}

LabLoadGenerator::~LabLoadGenerator()
{
    disconnectAll();
}

// The handlers look the Pc up by its index when each signal arrives. open is given the online
// topic with the offline message that close also sends.
void LabLoadGenerator::connectAll(const LabBrokerSettings &settings)
{
    for (int index = 0; index < m_pcs.size(); ++index) {
        Pc &pc = m_pcs[index];
        pc.connection = new LabBrokerConnection(this);
        LabBrokerConnection *connection = pc.connection;
        // On every connection, including a reconnection, the PC subscribes to its resend topic and
        // publishes a retained online message.
        connect(connection, &LabBrokerConnection::connected, this, [this, index] {
            Pc &pc = m_pcs[index];
            pc.connected = true;
            pc.connection->subscribe(LabMessages::resendTopic(pc.id), LabBrokerConnection::Qos::AtLeastOnce);
            publish(pc, LabMessages::onlineTopic(pc.id), onlinePayload(pc, true), LabBrokerConnection::Qos::AtLeastOnce,
                    true);
        });
        connect(connection, &LabBrokerConnection::disconnected, this, [this, index] {
            m_pcs[index].connected = false;
            ++m_disconnections;
        });
        // waiting holds the ids of at-least-once messages not yet acknowledged; unacknowledged
        // sums them over the PCs.
        connect(connection, &LabBrokerConnection::published, this,
                [this, index](int messageId) { m_pcs[index].waiting.remove(messageId); });
        connect(connection, &LabBrokerConnection::messageArrived, this,
                [this, index](const QString &topic, const QByteArray &payload) {
                    Pc &pc = m_pcs[index];
                    if (topic == LabMessages::resendTopic(pc.id))
                        answerResend(pc, payload);
                });
        const QString clientId =
            QLatin1String(kClientIdPrefix) + QUuid::createUuid().toString(QUuid::Id128).left(kClientIdRandomLength);
        connection->open(settings, clientId, {LabMessages::onlineTopic(pc.id), onlinePayload(pc, false)});
    }
}

int LabLoadGenerator::connectedCount() const
{
    int connected = 0;
    for (const Pc &pc : m_pcs)
        connected += pc.connected ? 1 : 0;
    return connected;
}

// m_runsStarted anchors every state's clockTime and each run's startedAt.
void LabLoadGenerator::beginRuns()
{
    m_runsStarted = QDateTime::currentDateTimeUtc();
    for (Pc &pc : m_pcs) {
        for (const Machine &machine : qAsConst(pc.machines))
            publish(pc, LabMessages::runTopic(pc.id, machine.runUuid), runPayload(pc, machine, false),
                    LabBrokerConnection::Qos::AtLeastOnce, true);
    }
}

// If beginRuns was not called, the runs start now. The slots restart at 0, but each machine's
// nextSeq carries on from earlier calls.
void LabLoadGenerator::start(int seconds)
{
    m_seconds = seconds;
    m_nextSlot = 0;
    if (!m_runsStarted.isValid())
        m_runsStarted = QDateTime::currentDateTimeUtc();
    m_clock.start();
    m_ticker.start();
}

// Slots go second by second, and within a second machine by machine. Slot n is due at (n /
// machineCount) * 1000 + (n % machineCount) * 1000 / machineCount ms. With 4 machines, slot 14
// (second 3, place 2) is due at 3500 ms. A late tick publishes every slot that has come due, so
// states come in a burst rather than being lost. With seconds 0, the first tick finishes.
void LabLoadGenerator::tick()
{
    const qint64 elapsedMs = m_clock.elapsed();
    const qint64 lastSlot = qint64(m_seconds) * m_machineCount;
    while (m_nextSlot < lastSlot) {
        const qint64 second = m_nextSlot / m_machineCount;
        const int place = int(m_nextSlot % m_machineCount);
        if (second * kMsPerSecond + place * kMsPerSecond / m_machineCount > elapsedMs)
            break;
        publishState(place);
        ++m_nextSlot;
    }
    // The ticker stops before finished is emitted, so finished is emitted only once per start.
    if (m_nextSlot >= lastSlot) {
        m_ticker.stop();
        emit finished();
    }
}

// The state depends only on slot and seq, so a resend rebuilds exactly the state first sent.
// clockTime is m_runsStarted plus seq seconds plus the slot's offset within the second.
RecordedState LabLoadGenerator::recordedState(int slot, qint64 seq) const
{
    const qint64 offsetMs = slot * kMsPerSecond / m_machineCount;
    RecordedState state;
    state.clockTime = m_runsStarted.addMSecs(seq * kMsPerSecond + offsetMs);
    state.runTime = quint32(seq);
    state.step = kCycleStep;
    // With 140 s per cycle, seq 280 is cycle 3.
    state.cycle = quint32(1 + seq / kSecondsPerCycle);
    state.status = RUNNING;
    state.error = NO_ERROR;
    // Each machine at its own point of the cycle.
    const double phase = double(seq + slot) * 2.0 * M_PI / kSecondsPerCycle;
    state.blockTemp = kMidBlock + kBlockSwing * std::sin(phase);
    state.lidTemp = kLid;
    state.probeTemp = state.blockTemp - kProbeLag;
    return state;
}

LabMachineState LabLoadGenerator::machineState(const Machine &machine, const RecordedState &state) const
{
    LabMachineState shown;
    shown.machine = machine.serial;
    // The live page's delay is measured from here: the moment of publishing.
    shown.receivedAt = QDateTime::currentDateTimeUtc();
    shown.machineName = machine.name;
    shown.machineSerial = machine.serial;
    shown.protocolName = m_protocolName;
    shown.status = state.status;
    shown.error = state.error;
    shown.step = state.step;
    shown.cycle = state.cycle;
    shown.blockTemp = state.blockTemp;
    shown.lidTemp = state.lidTemp;
    shown.probeTemp = state.probeTemp;
    shown.runTime = state.runTime;
    // remainingSeconds stops at 0 after kRunSeconds (7200 s), and progress stops at 100; a runTime
    // of 3600 s gives 50.
    shown.remainingSeconds = quint64(std::max<qint64>(0, kRunSeconds - state.runTime));
    shown.expectedEnd = shown.receivedAt.addSecs(qint64(shown.remainingSeconds));
    shown.progress = int(std::min<qint64>(100, qint64(state.runTime) * 100 / kRunSeconds));
    shown.runUuid = machine.runUuid;
    return shown;
}

// Each state goes out twice. The first is a retained machine state sent at most once, which may be
// lost. The second is a run-states batch of one state carrying its seq, sent at least once and
// tracked until acknowledged.
void LabLoadGenerator::publishState(int slot)
{
    // With 4 machines per PC, slot 5 is the second PC's second machine.
    const int pcIndex = slot / m_machinesPerPc;
    Pc &pc = m_pcs[pcIndex];
    Machine &machine = pc.machines[slot % m_machinesPerPc];
    const RecordedState state = recordedState(slot, machine.nextSeq);
    publish(pc, LabMessages::machineStateTopic(pc.id, machine.serial),
            LabMessages::machineStatePayload(pc.id, machineState(machine, state)), LabBrokerConnection::Qos::AtMostOnce,
            true);
    publish(pc, LabMessages::runStatesTopic(pc.id, machine.runUuid),
            LabMessages::runStatesPayload(pc.id, machine.runUuid, machine.serial, machine.nextSeq, {state}),
            LabBrokerConnection::Qos::AtLeastOnce, false);
    ++machine.nextSeq;
    ++m_published;
}

// A payload that does not parse is ignored. The PC's index comes from its place in m_pcs.
void LabLoadGenerator::answerResend(Pc &pc, const QByteArray &payload)
{
    const std::optional<LabMessages::ResendRequest> request = LabMessages::parseResendRequest(payload);
    if (!request)
        return;
    ++m_resendRequests;
    const int pcIndex = int(&pc - m_pcs.data());
    for (int m = 0; m < pc.machines.size(); ++m) {
        const Machine &machine = pc.machines.at(m);
        if (machine.runUuid != request->runUuid)
            continue;
        const int slot = pcIndex * m_machinesPerPc + m;
        // The range is cut at the last seq published, nextSeq - 1, and sent in batches of
        // kResendBatchSize. With from 10, to 1000, nextSeq 300 and batches of 100, the batches are
        // 10-109, 110-209 and 210-299. If fromSeq is past last, nothing is sent.
        const qint64 last = std::min(request->toSeq, machine.nextSeq - 1);
        for (qint64 first = request->fromSeq; first <= last; first += kResendBatchSize) {
            QVector<RecordedState> states;
            for (qint64 seq = first; seq <= std::min(last, first + kResendBatchSize - 1); ++seq)
                states.append(recordedState(slot, seq));
            publish(pc, LabMessages::runStatesTopic(pc.id, machine.runUuid),
                    LabMessages::runStatesPayload(pc.id, machine.runUuid, machine.serial, first, states),
                    LabBrokerConnection::Qos::AtLeastOnce, false);
            m_resent += states.size();
        }
    }
}

// Each run is republished retained as Complete, with stateCount equal to nextSeq.
void LabLoadGenerator::endRuns()
{
    for (Pc &pc : m_pcs) {
        for (const Machine &machine : qAsConst(pc.machines))
            publish(pc, LabMessages::runTopic(pc.id, machine.runUuid), runPayload(pc, machine, true),
                    LabBrokerConnection::Qos::AtLeastOnce, true);
    }
}

// The ticker stops first so that no slot publishes through a deleted connection. PCs without a
// connection are skipped, so calling this again, as the destructor does, is harmless.
void LabLoadGenerator::disconnectAll()
{
    m_ticker.stop();
    for (Pc &pc : m_pcs) {
        if (!pc.connection)
            continue;
        pc.connection->close(LabMessages::onlineTopic(pc.id), onlinePayload(pc, false));
        delete pc.connection;
        pc.connection = nullptr;
        pc.connected = false;
    }
}

int LabLoadGenerator::unacknowledged() const
{
    int waiting = 0;
    for (const Pc &pc : m_pcs)
        waiting += pc.waiting.size();
    return waiting;
}

// Each run's nextSeq is the number of states published for it, to set against the stored count and
// seq range.
QVector<LabLoadGenerator::Run> LabLoadGenerator::runs() const
{
    QVector<Run> runs;
    for (const Pc &pc : m_pcs) {
        for (const Machine &machine : pc.machines)
            runs.append(Run{pc.id, machine.runUuid, machine.serial, machine.nextSeq});
    }
    return runs;
}

// Without a connection the message is dropped. Only at-least-once messages with an id are tracked,
// since at-most-once ones get no acknowledgement.
void LabLoadGenerator::publish(Pc &pc, const QString &topic, const QByteArray &payload, LabBrokerConnection::Qos qos,
                               bool retain)
{
    const int messageId = pc.connection ? pc.connection->publish(topic, payload, qos, retain) : -1;
    if (messageId >= 0 && qos == LabBrokerConnection::Qos::AtLeastOnce)
        pc.waiting.insert(messageId);
}

QByteArray LabLoadGenerator::onlinePayload(const Pc &pc, bool online) const
{
    LabMessages::Online message;
    message.online = online;
    message.pc = pc.id;
    message.name = pc.name;
    message.version = QStringLiteral(CYCLORA_BENCH_VERSION);
    message.timeZone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    return LabMessages::onlinePayload(message);
}

QByteArray LabLoadGenerator::runPayload(const Pc &pc, const Machine &machine, bool ended) const
{
    LabMessages::Run run;
    RunSummary &summary = run.summary;
    summary.uuid = machine.runUuid;
    summary.machineSerial = machine.serial;
    summary.machineName = machine.name;
    summary.protocolName = m_protocolName;
    // Without beginRuns, startedAt falls back to the present moment, and endedAt is set only on an
    // ended run.
    summary.startedAt = m_runsStarted.isValid() ? m_runsStarted : QDateTime::currentDateTimeUtc();
    summary.outcome = ended ? RunOutcome::Complete : RunOutcome::Running;
    summary.stateCount = machine.nextSeq;
    if (ended)
        summary.endedAt = QDateTime::currentDateTimeUtc();
    run.protocolText = m_protocolText;
    return LabMessages::runPayload(pc.id, run);
}
