// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "labservice/LabService.h"

#include "lab/LabMessageDecoder.h"
#include "labservice/LabServiceLogging.h"

#include <utility>

namespace {

// The longest part of a dropped message's topic that the log shows.
constexpr int kLoggedTopicLength = 200;

} // namespace

// The constructor only wires the timers and the connection's signals to their handlers. Nothing
// reaches the broker or the store until start() is called.
LabService::LabService(LabStore *store, LabLiveState *live, QObject *parent)
    : QObject(parent), m_store(store), m_live(live)
{
    // The gap timer repeats, so checkGaps runs at every interval until stop(). setGapCheckInterval
    // can change the interval later.
    m_gapTimer.setInterval(kGapCheckIntervalMs);
    connect(&m_gapTimer, &QTimer::timeout, this, &LabService::checkGaps);
    // Single-shot: the first message of a batch starts the timer, and it fires once to commit that
    // batch. commitBatch stops it as well, so a batch committed early does not leave a stale
    // timeout behind.
    m_batchTimer.setSingleShot(true);
    m_batchTimer.setInterval(kBatchIntervalMs);
    connect(&m_batchTimer, &QTimer::timeout, this, &LabService::commitBatch);
    // Connecting is what triggers the subscriptions. Each acknowledgement then counts down in
    // onSubscribed, and every incoming message goes to onMessage.
    connect(&m_connection, &LabBrokerConnection::connected, this, &LabService::onConnected);
    connect(&m_connection, &LabBrokerConnection::subscribed, this, &LabService::onSubscribed);
    connect(&m_connection, &LabBrokerConnection::messageArrived, this, &LabService::onMessage);
}

// The runs the store already knows to lack states are watched before the connection opens. After a
// restart, asking for states lost while the service was down then resumes at the next looks.
void LabService::start(const LabBrokerSettings &settings, const QString &clientId)
{
    for (const LabStore::RunKey &run : m_store->runsWithGaps())
        watch(run.pc, run.runUuid);
    // With a persistent session the broker holds the subscribed messages for this client id while
    // it is disconnected, and delivers them on reconnect.
    m_connection.setPersistentSession(true);
    m_connection.open(settings, clientId, LabBrokerConnection::Will());
    // The gap timer starts only after the connection is opened. checkGaps still skips asking while
    // the connection is down.
    m_gapTimer.start();
}

LabService::~LabService()
{
    // A batch still open at destruction is committed rather than lost.
    commitBatch();
}

// The gap timer stops first, so no resend request is published while the connection closes. The
// open batch is committed last, after no more messages can arrive.
void LabService::stop()
{
    m_gapTimer.stop();
    m_connection.close();
    commitBatch();
}

QStringList LabService::subscriptions(const QString &group)
{
    // Without a group, the single wildcard filter takes every topic under the root, the runs'
    // states included.
    if (group.isEmpty())
        return {QLatin1String(kSubscription)};
    // With a group, each shared kind gets its own filter, and only the states go through the
    // shared filter. For example, group "east" yields "$share/east/<root>/+/runs/+/states", so
    // each states message reaches one member of "east".
    const QString root = QLatin1String(LabMessages::kRoot);
    return {
        root + QStringLiteral("/+/online"),
        root + QStringLiteral("/+/machines/+/state"),
        root + QStringLiteral("/+/runs/+"),
        root + QStringLiteral("/+/events"),
        QStringLiteral("%1/%2/%3/+/runs/+/states").arg(QLatin1String(kSharePrefix), group, root),
    };
}

void LabService::onConnected()
{
    // The persistent session keeps the subscriptions; asking again costs nothing and covers a session the broker lost.
    m_unacknowledged = 0;
    // Only the requests that were sent are counted. If none could be sent, subscribed() is never
    // emitted for this connection.
    for (const QString &topic : subscriptions(m_group)) {
        if (m_connection.subscribe(topic, LabBrokerConnection::Qos::AtLeastOnce))
            ++m_unacknowledged;
        else
            qCWarning(lcLabService).noquote() << "Could not subscribe to" << topic;
    }
}

void LabService::onSubscribed()
{
    // The count must be above zero before the decrement. An acknowledgement beyond the count then
    // neither drives it negative nor emits a second time. With five requests sent, the fifth
    // acknowledgement emits subscribed().
    if (m_unacknowledged > 0 && --m_unacknowledged == 0)
        emit subscribed();
}

void LabService::onMessage(const QString &topic, const QByteArray &payload)
{
    // A batch opens only when the interval is above zero and none is open yet. If the interval is
    // 0 or beginBatch fails, the store is not in a batch and this message is committed alone
    // below.
    if (m_batchTimer.interval() > 0 && !m_store->inBatch() && m_store->beginBatch())
        m_batchTimer.start();
    // A message's writes are kept or undone together, and a failed one leaves the batch usable.
    const bool wrapped = m_store->inBatch() && m_store->beginWrite();
    QString reason;
    const bool taken = take(topic, payload, &reason);
    if (wrapped)
        m_store->endWrite(taken);
    // Any new event recorded by this message marks the batch, so eventsRecorded follows its
    // commit.
    if (m_store->takeNewEventCount() > 0)
        m_batchHasEvents = true;
    // Commits at once when no batch is open, or when the batch reaches kMaxBatchMessages. The
    // 1000th message in a burst is committed without waiting for the timer.
    if (!m_store->inBatch() || ++m_batchMessages >= kMaxBatchMessages)
        commitBatch();
    if (!taken) {
        // Dropped messages are counted and logged, but are never retried here. The log keeps at
        // most the first kLoggedTopicLength characters of the topic.
        ++m_dropped;
        qCWarning(lcLabService).noquote() << QStringLiteral("Dropped a message on %1 (%2 bytes): %3")
                                                 .arg(topic.left(kLoggedTopicLength))
                                                 .arg(payload.size())
                                                 .arg(reason);
    }
    // Emitted for taken and dropped messages alike, after any commit this message caused.
    emit messageHandled();
}

// Checks the topic and the payload size, decodes the payload by the topic's kind, and insists that
// the PC (and run or machine) inside the payload match the ones the topic names. Only then does it
// update the live state or the store. On false, *reason holds the text for the log.
bool LabService::take(const QString &topic, const QByteArray &payload, QString *reason)
{
    const std::optional<LabMessageDecoder::Topic> parsed = LabMessageDecoder::parseTopic(topic);
    if (!parsed) {
        *reason = QStringLiteral("not a topic of this version");
        return false;
    }
    if (payload.size() > LabMessageDecoder::kMaxPayloadBytes) {
        *reason = QStringLiteral("too large");
        return false;
    }
    const QString notOfContract = QStringLiteral("not a message of this version, or malformed");
    const QString otherPc = QStringLiteral("it speaks for another PC or run than its topic names");
    switch (parsed->kind) {
    case LabMessageDecoder::TopicKind::Online: {
        const std::optional<LabMessages::Online> online = LabMessageDecoder::decodeOnline(payload);
        if (!online) {
            *reason = notOfContract;
            return false;
        }
        if (online->pc != parsed->pc) {
            *reason = otherPc;
            return false;
        }
        // The live state is updated before the save, so the online flag shows even when saving the
        // PC then fails.
        m_live->setOnline(*online);
        if (!m_store->savePc(*online)) {
            *reason = m_store->errorText();
            return false;
        }
        return true;
    }
    case LabMessageDecoder::TopicKind::MachineState: {
        const std::optional<LabMessageDecoder::MachineState> state = LabMessageDecoder::decodeMachineState(payload);
        if (!state) {
            *reason = notOfContract;
            return false;
        }
        if (state->pc != parsed->pc || state->state.machine != parsed->machine) {
            *reason = otherPc;
            return false;
        }
        // Machine states go only to the live state; the store is not written.
        m_live->setMachine(state->pc, state->state);
        return true;
    }
    case LabMessageDecoder::TopicKind::Run: {
        if (payload.isEmpty()) {
            // The run was deleted from its PC's history.
            m_watched.remove(qMakePair(parsed->pc, parsed->runUuid));
            if (!m_store->deleteRun(parsed->pc, parsed->runUuid)) {
                *reason = m_store->errorText();
                return false;
            }
            return true;
        }
        QString pc;
        const std::optional<LabMessages::Run> run = LabMessageDecoder::decodeRun(payload, &pc);
        if (!run) {
            *reason = notOfContract;
            return false;
        }
        if (pc != parsed->pc || run->summary.uuid != parsed->runUuid) {
            *reason = otherPc;
            return false;
        }
        if (!m_store->saveRun(pc, *run)) {
            *reason = m_store->errorText();
            return false;
        }
        // Watching after the save lets the next looks ask for any states the store still lacks for
        // this run.
        watch(pc, run->summary.uuid);
        return true;
    }
    case LabMessageDecoder::TopicKind::RunStates: {
        const std::optional<LabMessageDecoder::RunStates> batch = LabMessageDecoder::decodeRunStates(payload);
        if (!batch) {
            *reason = notOfContract;
            return false;
        }
        if (batch->pc != parsed->pc || batch->runUuid != parsed->runUuid) {
            *reason = otherPc;
            return false;
        }
        // A negative count means failure. Otherwise it is the number of states this call was the
        // first to keep, which is what keptStates adds up.
        const qint64 kept = m_store->saveStates(batch->pc, batch->runUuid, batch->firstSeq, batch->states);
        if (kept < 0) {
            *reason = m_store->errorText();
            return false;
        }
        m_keptStates += kept;
        qCDebug(lcLabService) << "Run" << batch->runUuid << "of" << batch->pc << ": seq" << batch->firstSeq << "+"
                              << batch->states.size() << "," << kept << "new";
        // Only a batch starting past seq 0 puts the run under watch here, since states before it
        // may be missing.
        if (batch->firstSeq > 0)
            watch(batch->pc, batch->runUuid);
        return true;
    }
    case LabMessageDecoder::TopicKind::Events: {
        QString pc;
        const std::optional<LabMessages::Event> event = LabMessageDecoder::decodeEvent(payload, &pc);
        if (!event) {
            *reason = notOfContract;
            return false;
        }
        if (pc != parsed->pc) {
            *reason = otherPc;
            return false;
        }
        if (!m_store->savePcEvent(pc, *event)) {
            *reason = m_store->errorText();
            return false;
        }
        return true;
    }
    // Taken without effect, so these messages are not logged or counted as dropped.
    case LabMessageDecoder::TopicKind::Resend:
        // Resend requests are for the PCs.
        return true;
    }
    // Reached only for a kind outside the cases above, which is then taken without effect.
    return true;
}

void LabService::commitBatch()
{
    // The timer and the message count are reset before the commit. Even if it fails, the next
    // message opens a fresh batch.
    m_batchTimer.stop();
    m_batchMessages = 0;
    if (!m_store->commitBatch()) {
        // Its states are asked for again as gaps; a summary or an online flag comes with the PC's next one.
        qCWarning(lcLabService).noquote() << "Could not keep what was taken in:" << m_store->errorText();
        // On failure the events flag is cleared and neither committed nor eventsRecorded is
        // emitted.
        m_batchHasEvents = false;
        return;
    }
    emit committed();
    // std::exchange reads and clears the flag in one step, so eventsRecorded fires once per
    // committed batch that held new events.
    if (std::exchange(m_batchHasEvents, false))
        emit eventsRecorded();
}

void LabService::watch(const QString &pc, const QString &runUuid)
{
    const RunKey key = qMakePair(pc, runUuid);
    // A run already watched keeps its look count, so watching it again does not postpone a resend
    // that is already due.
    if (!m_watched.contains(key))
        m_watched.insert(key, 0);
}

void LabService::checkGaps()
{
    for (auto it = m_watched.begin(); it != m_watched.end();) {
        const QString &pc = it.key().first;
        const QString &runUuid = it.key().second;
        // Each look asks about at most kMaxResendRanges ranges per run.
        const QVector<LabStore::SeqRange> missing = m_store->missingSeqs(pc, runUuid, kMaxResendRanges);
        if (missing.isEmpty()) {
            // A run with no gaps left is dropped from the watch. erase returns the next iterator,
            // so the loop skips the increment at the bottom.
            it = m_watched.erase(it);
            continue;
        }
        // The post-increment makes the first look that finds gaps only count (0 becomes 1), giving
        // states still in flight one interval to arrive. Every later look asks again, but only
        // while connected. Looks made while disconnected still count, so the request goes out at
        // the first connected look.
        if (it.value()++ > 0 && m_connection.isConnected()) {
            for (const LabStore::SeqRange &range : missing) {
                qCInfo(lcLabService).noquote()
                    << "Asking" << pc << "again for run" << runUuid << "seq" << range.from << "to" << range.to;
                // Each range becomes one request on the PC's resend topic, with at-least-once
                // delivery and not retained.
                m_connection.publish(LabMessages::resendTopic(pc),
                                     LabMessages::resendRequestPayload({runUuid, range.from, range.to}),
                                     LabBrokerConnection::Qos::AtLeastOnce, false);
                emit resendRequested(pc, runUuid, range.from, range.to);
            }
        }
        ++it;
    }
}
