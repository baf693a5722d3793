// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "lab/LabPublisher.h"

#include "lab/LabLogging.h"

#include <QCoreApplication>
#include <QUuid>

#include <algorithm>

namespace {

// States read from the run history per slice of work, so that catching up after
// a long outage leaves the window its time.
constexpr int kStatesPerSlice = 400;
// Twelve of the 32 hex digits of a fresh UUID (Id128 has no braces or hyphens), so each start uses
// a new client id.
constexpr int kClientIdRandomLength = 12;
constexpr char kClientIdPrefix[] = "cyclora-";

} // namespace

// The slice timer is single-shot: work runs once per schedule() and calls schedule() again while
// more remains. The machine-state timer is single-shot too and is re-armed for the next state due.
// The deleted-runs timer repeats while started.
LabPublisher::LabPublisher(const QString &databasePath, QObject *parent) : QObject(parent), m_database(databasePath)
{
    m_reason = tr("not started");
    m_slice.setSingleShot(true);
    m_slice.setInterval(kSliceIntervalMs);
    connect(&m_slice, &QTimer::timeout, this, &LabPublisher::work);
    m_machineStateTimer.setSingleShot(true);
    connect(&m_machineStateTimer, &QTimer::timeout, this, &LabPublisher::publishWaitingMachineStates);
    m_deletedTimer.setInterval(kDeletedCheckMs);
    connect(&m_deletedTimer, &QTimer::timeout, this, &LabPublisher::publishDeletedRuns);
}

LabPublisher::~LabPublisher()
{
    stop();
}

void LabPublisher::start(const LabBrokerSettings &settings, const Identity &identity)
{
    // Any earlier connection is closed first, so calling start again with new settings replaces
    // it.
    stop();
    m_settings = settings;
    m_identity = identity;
    m_reason = tr("connecting");
    // Runs open in the history and runs already pending for the lab are followed before
    // connecting, each from its stored acknowledged seq. Nothing is sent until onConnected.
    if (ensureDatabase()) {
        // The runs still open are the lab's from now on, as are those that begin.
        for (const RunSummary &run : m_database.openRuns())
            follow(run.id);
        for (qint64 id : m_database.labPendingRuns())
            follow(id);
    }
    m_connection = new LabBrokerConnection(this);
    connect(m_connection, &LabBrokerConnection::connected, this, &LabPublisher::onConnected);
    connect(m_connection, &LabBrokerConnection::failed, this, &LabPublisher::onNotConnected);
    connect(m_connection, &LabBrokerConnection::disconnected, this, &LabPublisher::onNotConnected);
    connect(m_connection, &LabBrokerConnection::published, this, &LabPublisher::onPublished);
    connect(m_connection, &LabBrokerConnection::messageArrived, this, &LabPublisher::onMessage);
    const QString clientId =
        QLatin1String(kClientIdPrefix) + QUuid::createUuid().toString(QUuid::Id128).left(kClientIdRandomLength);
    // open gets the online topic with the offline payload, the same message stop() passes to
    // close.
    m_connection->open(settings, clientId, {topicOnline(), onlinePayload(false)});
    m_deletedTimer.start();
    emit statusChanged();
}

void LabPublisher::stop()
{
    // Does nothing when not started, so the destructor can always call it.
    if (!m_connection)
        return;
    // What the broker acknowledged is kept before leaving.
    writeAcknowledgements(true);
    m_connection->close(topicOnline(), onlinePayload(false));
    delete m_connection;
    m_connection = nullptr;
    m_slice.stop();
    // Marked in the run history: the next start takes them up again.
    m_pastRuns.clear();
    m_machineStateTimer.stop();
    m_deletedTimer.stop();
    // Resets the in-flight bookkeeping, the same as losing the broker, and sets the shown reason.
    onNotConnected(tr("switched off"));
}

qint64 LabPublisher::waitingStateCount() const
{
    qint64 waiting = 0;
    for (const Run &run : m_runs)
        waiting += std::max<qint64>(0, run.stateCount - 1 - run.ackedSeq);
    return waiting;
}

LabBrokerConnection::Problem LabPublisher::problem() const
{
    return m_connection ? m_connection->problem() : LabBrokerConnection::Problem::None;
}

int LabPublisher::publishPastRuns()
{
    // Returns -1 when not started or when the history cannot be opened; otherwise the count the
    // history marked, which may be 0.
    if (!m_connection || !ensureDatabase())
        return -1;
    const int marked = m_database.markPastRunsForLab();
    if (marked <= 0)
        return marked;
    // Taken up a few at a time: a history of thousands of runs must not hold the window up.
    const QSet<qint64> queued(m_pastRuns.cbegin(), m_pastRuns.cend());
    // Only ids neither followed nor queued are added, so a second call does not queue a run twice.
    for (qint64 id : m_database.labPendingRuns()) {
        if (!m_runs.contains(id) && !queued.contains(id))
            m_pastRuns.append(id);
    }
    qCInfo(lcLab) << "Publishing" << marked << "past runs";
    schedule();
    return marked;
}

// Opening is tried again at every call while it fails, and each failure logs a warning.
bool LabPublisher::ensureDatabase()
{
    if (m_database.isOpen())
        return true;
    if (m_database.open(RunDatabase::Recovery::LeaveUnreadableAlone))
        return true;
    qCWarning(lcLab).noquote() << "The lab link cannot read the run history:" << m_database.errorText();
    return false;
}

void LabPublisher::updateMachineState(const LabMachineState &state, qint64 runId)
{
    Machine &machine = m_machines[state.machine];
    machine.state = state;
    machine.runId = runId;
    // While disconnected the state is only kept; onConnected publishes every machine anyway.
    if (!isConnected()) {
        machine.waiting = true;
        return;
    }
    // A change of status, error or attachment is sent at once. Other changes, such as
    // temperatures, wait until kMachineStateIntervalMs has passed since the last send.
    const bool changed = !machine.sentOnce || state.status != machine.sentStatus || state.error != machine.sentError ||
                         state.attached != machine.sentAttached;
    if (changed || machine.sinceSent.elapsed() >= kMachineStateIntervalMs) {
        publishMachineState(machine);
        return;
    }
    machine.waiting = true;
    // An active timer is left as it is; publishWaitingMachineStates re-arms it for any machine
    // still waiting. With the last send 1200 ms ago, the timer fires after the interval less 1200
    // ms.
    if (!m_machineStateTimer.isActive())
        m_machineStateTimer.start(int(std::max<qint64>(0, kMachineStateIntervalMs - machine.sinceSent.elapsed())));
}

// Called only while connected. The state goes out retained at QoS 0, so the broker holds the
// latest one for new subscribers and no acknowledgement is tracked. The sent status, error and
// attachment are kept for updateMachineState's comparison.
void LabPublisher::publishMachineState(Machine &machine)
{
    machine.state.runUuid = runUuid(machine.runId);
    m_connection->publish(LabMessages::machineStateTopic(m_identity.pc, machine.state.machine),
                          LabMessages::machineStatePayload(m_identity.pc, machine.state),
                          LabBrokerConnection::Qos::AtMostOnce, true);
    machine.sentOnce = true;
    machine.waiting = false;
    machine.sentStatus = machine.state.status;
    machine.sentError = machine.state.error;
    machine.sentAttached = machine.state.attached;
    machine.sinceSent.start();
}

void LabPublisher::publishWaitingMachineStates()
{
    if (!isConnected())
        return;
    qint64 nextDue = -1;
    // Machines whose interval has passed are published, and the timer is set for the soonest of
    // the rest. When none are left waiting, the timer stays off.
    for (Machine &machine : m_machines) {
        if (!machine.waiting)
            continue;
        const qint64 left = kMachineStateIntervalMs - machine.sinceSent.elapsed();
        if (left <= 0)
            publishMachineState(machine);
        else
            nextDue = nextDue < 0 ? left : std::min(nextDue, left);
    }
    if (nextDue >= 0)
        m_machineStateTimer.start(int(nextDue));
}

void LabPublisher::publishEvent(const LabMessages::Event &event, qint64 runId)
{
    LabMessages::Event told = event;
    if (runId > 0 && ensureDatabase()) {
        if (const std::optional<RunSummary> run = m_database.run(runId)) {
            // The seq is the run's latest state: a run of 120 states reports 119. A run with no
            // states gives -1, which goes out as null.
            told.runUuid = run->uuid;
            told.seq = run->stateCount - 1;
        }
    }
    PendingMessage message{LabMessages::eventsTopic(m_identity.pc), LabMessages::eventPayload(m_identity.pc, told)};
    // When not connected, or when publish refuses (a negative id), the event is queued. At
    // kMaxWaitingEvents the oldest is dropped first. onConnected sends the queue in order.
    if (isConnected() &&
        m_connection->publish(message.topic, message.payload, LabBrokerConnection::Qos::AtLeastOnce, false) >= 0)
        return;
    if (m_waitingEvents.size() >= kMaxWaitingEvents)
        m_waitingEvents.removeFirst();
    m_waitingEvents.append(message);
}

// Only notes the run. The history is read in work, so many states recorded in quick succession
// cost a single slice.
void LabPublisher::runRecorded(qint64 runId)
{
    if (!m_connection)
        return;
    m_touched.insert(runId);
    schedule();
}

void LabPublisher::runsChanged()
{
    if (!m_connection)
        return;
    // Asks the next slice to refresh every followed run and send the summaries that changed.
    m_runsChanged = true;
    schedule();
}

void LabPublisher::schedule()
{
    // An active timer is not restarted, so calls within one interval share one slice.
    if (!m_slice.isActive())
        m_slice.start();
}

void LabPublisher::follow(qint64 runId)
{
    if (m_runs.contains(runId))
        return;
    // A run is followed only once the history has marked it for the lab. A run already followed is
    // left as it is.
    if (!m_database.markForLab(runId))
        return;
    Run run;
    run.id = runId;
    run.ackedSeq = m_database.labAckedSeq(runId).value_or(-1);
    // Sending resumes after the stored acknowledged seq, or from 0 when none is stored: a stored
    // 59 gives nextSeq 60.
    run.nextSeq = run.ackedSeq + 1;
    if (!refresh(run))
        return;
    m_runs.insert(runId, run);
    qCDebug(lcLab) << "Publishing run" << run.uuid << "from seq" << run.nextSeq;
    if (isConnected())
        publishSummary(m_runs[runId], false);
}

bool LabPublisher::refresh(Run &run)
{
    const std::optional<RunSummary> summary = m_database.run(run.id);
    // False means the run is gone from the history, and every caller then drops it. The uuid is
    // cached here for runUuid.
    if (!summary)
        return false;
    run.uuid = summary->uuid;
    run.machine = summary->machineSerial;
    run.stateCount = summary->stateCount;
    run.ended = summary->outcome != RunOutcome::Running;
    m_uuids.insert(run.id, run.uuid);
    return true;
}

void LabPublisher::publishSummary(Run &run, bool force)
{
    LabMessages::Run message;
    const std::optional<RunSummary> summary = m_database.run(run.id);
    if (!summary)
        return;
    message.summary = *summary;
    message.protocolText = m_database.protocolText(run.id);
    // While the run is open its state count moves at every state; only a change of its details is news.
    LabMessages::Run unchanging = message;
    // With the count zeroed, an open run's summary is sent again only when its other details
    // change, not at every new state. force skips the comparison, as onConnected needs.
    if (!run.ended && unchanging.summary.outcome == RunOutcome::Running)
        unchanging.summary.stateCount = 0;
    const QByteArray fingerprint = LabMessages::runPayload(m_identity.pc, unchanging);
    if (!force && fingerprint == run.summarySent)
        return;
    const bool ended = message.summary.outcome != RunOutcome::Running;
    const int messageId = m_connection->publish(LabMessages::runTopic(m_identity.pc, run.uuid),
                                                LabMessages::runPayload(m_identity.pc, message),
                                                LabBrokerConnection::Qos::AtLeastOnce, true);
    // When publish refuses, the fingerprint is not stored, so the next comparison tries again.
    if (messageId < 0)
        return;
    run.summarySent = fingerprint;
    // Only an ended run's summary id is tracked: a run counts as done only once its final summary
    // is acknowledged.
    if (ended) {
        run.finalSummaryId = messageId;
        run.finalSummaryAcked = false;
        m_summaryRun.insert(messageId, run.id);
    }
}

// One slice runs in this order: a few queued past runs are followed; touched runs are followed and
// refreshed; after a runs change every run is refreshed and the deleted runs go out; states are
// sent; acknowledgements are written and finished runs dropped.
void LabPublisher::work()
{
    if (!m_connection || !ensureDatabase())
        return;
    for (int taken = 0; taken < kPastRunsPerSlice && !m_pastRuns.isEmpty(); ++taken)
        follow(m_pastRuns.takeFirst());
    // Taken out before the loop, so anything noted later waits for the next slice.
    const QSet<qint64> touched = std::exchange(m_touched, {});
    const bool runsChanged = std::exchange(m_runsChanged, false);
    for (qint64 id : touched) {
        follow(id);
        auto run = m_runs.find(id);
        if (run != m_runs.end() && !refresh(*run))
            m_runs.erase(run);
    }
    if (runsChanged) {
        for (auto run = m_runs.begin(); run != m_runs.end();) {
            if (!refresh(*run)) {
                run = m_runs.erase(run);
                continue;
            }
            if (isConnected())
                publishSummary(*run, false);
            ++run;
        }
        publishDeletedRuns();
    }

    bool more = false;
    if (isConnected()) {
        // Resends use the budget first and the runs share the rest in m_runs order. If resends
        // take 150 of 400, the runs get 250.
        int budget = kStatesPerSlice - sendResends(kStatesPerSlice);
        for (Run &run : m_runs) {
            if (budget <= 0)
                break;
            budget -= sendStates(run, budget);
        }
        more = !m_resends.isEmpty();
        // A run held back only by the in-flight limit does not reschedule: onPublished schedules
        // once an acknowledgement frees a slot.
        for (const Run &run : qAsConst(m_runs))
            more = more || (run.nextSeq < run.stateCount && m_batchRun.size() < kMaxBatchesInFlight);
    }
    writeAcknowledgements();
    finishDoneRuns();
    more = more || !m_pastRuns.isEmpty();
    for (const Run &run : qAsConst(m_runs))
        more = more || run.ackToWrite;
    if (more || !m_touched.isEmpty())
        schedule();
}

int LabPublisher::sendStates(Run &run, int budget)
{
    int sent = 0;
    while (sent < budget && run.nextSeq < run.stateCount && m_batchRun.size() < kMaxBatchesInFlight) {
        // A batch holds at most kBatchSize states, and no more than are left or the budget allows:
        // with budget 250 and 30 states left, one batch of 30 goes.
        const int wanted = int(std::min<qint64>({kBatchSize, run.stateCount - run.nextSeq, qint64(budget - sent)}));
        const QVector<RecordedState> states = m_database.states(run.id, run.nextSeq, wanted, &run.cursor);
        if (states.isEmpty())
            break;
        const int messageId = m_connection->publish(
            LabMessages::runStatesTopic(m_identity.pc, run.uuid),
            LabMessages::runStatesPayload(m_identity.pc, run.uuid, run.machine, run.nextSeq, states),
            LabBrokerConnection::Qos::AtLeastOnce, false);
        // A refused publish, or an empty read, ends the loop; the run keeps its nextSeq and is
        // taken up on a later slice.
        if (messageId < 0)
            break;
        run.nextSeq += states.size();
        // Batches are appended in seq order, which lets onPublished move the mark past them in
        // turn.
        run.inFlight.append(Batch{messageId, run.nextSeq - 1, false});
        m_batchRun.insert(messageId, run.id);
        sent += states.size();
    }
    return sent;
}

// Oldest request first. The ids of resend batches are not tracked, so they never move ackedSeq and
// a lost one is not sent again.
int LabPublisher::sendResends(int budget)
{
    int sent = 0;
    while (sent < budget && !m_resends.isEmpty()) {
        Resend &resend = m_resends.first();
        const int wanted =
            int(std::min<qint64>({kBatchSize, resend.lastSeq - resend.nextSeq + 1, qint64(budget - sent)}));
        const QVector<RecordedState> states = m_database.states(resend.runId, resend.nextSeq, wanted);
        if (!states.isEmpty()) {
            m_connection->publish(
                LabMessages::runStatesTopic(m_identity.pc, resend.uuid),
                LabMessages::runStatesPayload(m_identity.pc, resend.uuid, resend.machine, resend.nextSeq, states),
                LabBrokerConnection::Qos::AtLeastOnce, false);
        }
        resend.nextSeq += states.size();
        sent += states.size();
        // An empty read also drops the request, so a range the history cannot give does not block
        // the queue.
        if (states.isEmpty() || resend.nextSeq > resend.lastSeq)
            m_resends.removeFirst();
    }
    return sent;
}

void LabPublisher::onPublished(int messageId)
{
    // The id is looked up in three maps to tell a state batch, a final summary and a deletion
    // apart.
    if (m_batchRun.contains(messageId)) {
        auto run = m_runs.find(m_batchRun.take(messageId));
        if (run == m_runs.end())
            return;
        for (Batch &batch : run->inFlight) {
            if (batch.messageId == messageId)
                batch.acknowledged = true;
        }
        // The mark moves only over batches acknowledged without a gap before them.
        while (!run->inFlight.isEmpty() && run->inFlight.first().acknowledged) {
            // With batches ending at 99, 199 and 299 in flight, an acknowledgement of the 199
            // batch only marks it. Once 99 is acknowledged the mark moves to 199 in one go.
            run->ackedSeq = run->inFlight.takeFirst().lastSeq;
            run->ackToWrite = true;
        }
        schedule();
    } else if (m_summaryRun.contains(messageId)) {
        auto run = m_runs.find(m_summaryRun.take(messageId));
        // Only the latest final summary counts; an earlier one acknowledged late does not.
        if (run != m_runs.end() && run->finalSummaryId == messageId) {
            run->finalSummaryAcked = true;
            schedule();
        }
    } else if (m_deletedRun.contains(messageId)) {
        const QString uuid = m_deletedRun.take(messageId);
        // Once the empty message is acknowledged, the history forgets the deletion, so it is not
        // sent again.
        m_database.forgetLabDeletedRun(uuid);
        m_deletedSent.remove(uuid);
    }
}

void LabPublisher::writeAcknowledgements(bool now)
{
    // Written at most once per kAckWriteIntervalMs unless now is set; the first call always
    // writes. A failed write leaves ackToWrite set, for the next call.
    if (!now && m_sinceAcksWritten.isValid() && m_sinceAcksWritten.elapsed() < kAckWriteIntervalMs)
        return;
    m_sinceAcksWritten.start();
    for (Run &run : m_runs) {
        if (run.ackToWrite && m_database.setLabAckedSeq(run.id, run.ackedSeq))
            run.ackToWrite = false;
    }
}

void LabPublisher::finishDoneRuns()
{
    bool anyDone = false;
    for (const Run &run : qAsConst(m_runs))
        anyDone = anyDone || (run.ended && run.ackedSeq >= run.stateCount - 1 && run.finalSummaryAcked);
    if (anyDone)
        writeAcknowledgements(true);
    for (auto run = m_runs.begin(); run != m_runs.end();) {
        const bool done =
            run->ended && run->ackedSeq >= run->stateCount - 1 && run->finalSummaryAcked && !run->ackToWrite;
        // When setLabDone fails, the run stays followed and is tried again on a later slice.
        if (done && m_database.setLabDone(run->id)) {
            qCDebug(lcLab) << "Run" << run->uuid << "is wholly with the broker";
            run = m_runs.erase(run);
        } else {
            ++run;
        }
    }
}

void LabPublisher::publishDeletedRuns()
{
    if (!isConnected() || !ensureDatabase())
        return;
    for (const QString &uuid : m_database.labDeletedRuns()) {
        // A deletion already sent and waiting for its acknowledgement is not sent twice.
        // onNotConnected clears this set, so after a reconnect all are sent again.
        if (m_deletedSent.contains(uuid))
            continue;
        // An empty retained message clears the run's summary from the broker.
        const int messageId = m_connection->publish(LabMessages::runTopic(m_identity.pc, uuid), QByteArray(),
                                                    LabBrokerConnection::Qos::AtLeastOnce, true);
        // Stops at the first refusal; the repeating timer tries the rest later.
        if (messageId < 0)
            return;
        m_deletedRun.insert(messageId, uuid);
        m_deletedSent.insert(uuid);
    }
}

void LabPublisher::onConnected()
{
    m_reason.clear();
    // Resend requests are heeded from now on, and the PC says online in a retained message.
    m_connection->subscribe(LabMessages::resendTopic(m_identity.pc), LabBrokerConnection::Qos::AtLeastOnce);
    m_connection->publish(topicOnline(), onlinePayload(true), LabBrokerConnection::Qos::AtLeastOnce, true);
    // The retained topics again: the broker may have lost them, or the lab service missed them.
    for (Machine &machine : m_machines)
        publishMachineState(machine);
    if (ensureDatabase()) {
        for (qint64 id : m_database.labPendingRuns())
            follow(id);
    }
    for (auto run = m_runs.begin(); run != m_runs.end();) {
        if (!refresh(*run)) {
            run = m_runs.erase(run);
            continue;
        }
        // Unacknowledged states are sent again from the mark, and summaries are forced out even
        // when they match the last one sent.
        run->nextSeq = run->ackedSeq + 1;
        publishSummary(*run, true);
        ++run;
    }
    publishDeletedRuns();
    // Events queued while away go out after the summaries, in the order they came.
    for (const PendingMessage &message : std::exchange(m_waitingEvents, {}))
        m_connection->publish(message.topic, message.payload, LabBrokerConnection::Qos::AtLeastOnce, false);
    emit statusChanged();
    schedule();
}

void LabPublisher::onNotConnected(const QString &reason)
{
    m_reason = reason;
    writeAcknowledgements(true);
    // What was in flight is sent again, from the last acknowledged seq, once connected.
    m_batchRun.clear();
    m_summaryRun.clear();
    m_deletedRun.clear();
    m_deletedSent.clear();
    for (Run &run : m_runs) {
        run.inFlight.clear();
        run.nextSeq = run.ackedSeq + 1;
    }
    // Resend requests still waiting are dropped, not carried over.
    m_resends.clear();
    emit statusChanged();
}

void LabPublisher::onMessage(const QString &topic, const QByteArray &payload)
{
    // Only this PC's own resend topic is heeded.
    if (topic != LabMessages::resendTopic(m_identity.pc))
        return;
    const std::optional<LabMessages::ResendRequest> request = LabMessages::parseResendRequest(payload);
    if (!request) {
        qCDebug(lcLab) << "Resend request not understood:" << payload.left(200);
        return;
    }
    if (m_resends.size() >= kMaxWaitingResends || !ensureDatabase()) {
        qCDebug(lcLab) << "Resend request dropped: too many wait";
        return;
    }
    const std::optional<RunSummary> run = m_database.runByUuid(request->runUuid);
    if (!run) {
        qCDebug(lcLab) << "Resend request for a run not held here:" << request->runUuid;
        return;
    }
    // The range is clipped to the states held: 100..500 for a run of 300 states becomes 100..299,
    // and a request starting past the end is ignored.
    const qint64 last = std::min(request->toSeq, run->stateCount - 1);
    if (request->fromSeq > last)
        return;
    m_resends.append(Resend{run->id, run->uuid, run->machineSerial, request->fromSeq, last});
    // The run's summary goes out again retained, so the requester has it along with the states.
    LabMessages::Run summary{*run, m_database.protocolText(run->id)};
    m_connection->publish(LabMessages::runTopic(m_identity.pc, run->uuid),
                          LabMessages::runPayload(m_identity.pc, summary), LabBrokerConnection::Qos::AtLeastOnce, true);
    schedule();
}

QString LabPublisher::runUuid(qint64 runId)
{
    // An id of 0 or below means no run. The empty string then goes out as null through textOrNull.
    if (runId <= 0)
        return QString();
    auto known = m_uuids.constFind(runId);
    if (known != m_uuids.constEnd())
        return *known;
    if (!ensureDatabase())
        return QString();
    const std::optional<RunSummary> run = m_database.run(runId);
    if (!run)
        return QString();
    m_uuids.insert(runId, run->uuid);
    return run->uuid;
}

QByteArray LabPublisher::onlinePayload(bool online) const
{
    LabMessages::Online message;
    message.online = online;
    message.pc = m_identity.pc;
    message.name = m_identity.name;
    message.version = m_identity.version;
    message.timeZone = m_identity.timeZone;
    return LabMessages::onlinePayload(message);
}
