// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "labservice/LabWebhooks.h"

#include "labservice/LabServiceLogging.h"
#include "labservice/LabStore.h"

#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

constexpr int kFirstSuccessStatus = 200;
constexpr int kLastSuccessStatus = 299;
constexpr int kMillisecondsPerSecond = 1000;

// Why a POST failed, without the URL that Qt's own error texts carry.
QString failureOf(QNetworkReply *reply)
{
    // When the server answered at all, its status is the reason given, even if Qt also reports an
    // error.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        return QStringLiteral("HTTP status %1").arg(status.toInt());
    // A transfer timeout set on the request aborts the reply with this error.
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return QStringLiteral("no answer in time");
    // The enum's key name, e.g. "HostNotFoundError", or the bare number when the value has no
    // name.
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
    return name ? QString::fromLatin1(name) : QStringLiteral("network error %1").arg(int(reply->error()));
}

} // namespace

LabWebhooks::LabWebhooks(LabStore *store, const QVector<LabWebhookTarget> &targets, QObject *parent)
    : QObject(parent), m_store(store)
{
    for (const LabWebhookTarget &target : targets) {
        // Each Hook lives on the heap so its address stays fixed as the vector grows; the lambdas
        // here and in tell() hold that address.
        auto hook = std::make_unique<Hook>();
        hook->target = target;
        hook->retryTimer.setSingleShot(true);
        Hook *raw = hook.get();
        // The single-shot retry timer resends for its own hook only.
        connect(&hook->retryTimer, &QTimer::timeout, this, [this, raw] { tell(*raw); });
        m_hooks.push_back(std::move(hook));
    }
    m_lookTimer.setInterval(kLookIntervalMs);
    connect(&m_lookTimer, &QTimer::timeout, this, &LabWebhooks::tellNew);
}

LabWebhooks::~LabWebhooks()
{
    stop();
}

void LabWebhooks::setRetryDelays(int firstMs, int maxMs)
{
    m_firstRetryMs = firstMs;
    m_maxRetryMs = maxMs;
}

bool LabWebhooks::start()
{
    for (const std::unique_ptr<Hook> &hook : m_hooks) {
        // Events that happened before this time are never told; a failure leaves m_started false,
        // so no hook sends anything.
        hook->since = m_store->registerWebhook(hook->target.name);
        if (!hook->since.isValid())
            return false;
        qCInfo(lcLabService).noquote() << QStringLiteral("Webhook %1 tells the events from %2 on")
                                              .arg(hook->target.name, LabMessages::timeText(hook->since));
    }
    m_started = true;
    if (!m_hooks.empty())
        m_lookTimer.start();
    // Looks at once instead of waiting a whole interval for the first poll.
    tellNew();
    return true;
}

void LabWebhooks::stop()
{
    m_started = false;
    m_lookTimer.stop();
    for (const std::unique_ptr<Hook> &hook : m_hooks) {
        hook->retryTimer.stop();
        // The reply is detached from the hook and from this object before abort(), so the finished
        // signal that abort() emits does not reach onFinished() and start a retry.
        if (QNetworkReply *reply = std::exchange(hook->reply, nullptr)) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
        hook->sending.reset();
    }
}

void LabWebhooks::tellNew()
{
    for (const std::unique_ptr<Hook> &hook : m_hooks) {
        // A hook still sending or waiting out its backoff is left alone, so the poll cannot cut a
        // failing webhook's delay short.
        if (!hook->reply && !hook->retryTimer.isActive())
            tell(*hook);
    }
}

void LabWebhooks::tell(Hook &hook)
{
    // At most one request per hook is in flight.
    if (!m_started || hook.reply)
        return;
    // Looks a margin before the newest event already told, so one recorded a little out of order
    // is still found; before the first success the whole history since `since` is read.
    const QDateTime recordedFrom = hook.toldUpTo.isValid() ? hook.toldUpTo.addMSecs(-kRecordedMarginMs) : QDateTime();
    // One event at a time, oldest first, so a webhook receives them in order.
    const QVector<LabEvent> next = m_store->untoldEvents(hook.target.name, hook.since, 1, recordedFrom);
    if (next.isEmpty()) {
        hook.sending.reset();
        return;
    }
    hook.sending = next.first();
    QNetworkRequest request(hook.target.url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QLatin1String(kContentType));
    // Redirects are followed, but not from HTTPS to plain HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(m_timeoutMs);
    hook.reply = m_network.post(request, hook.sending->webhookPayload());
    connect(hook.reply, &QNetworkReply::finished, this, [this, &hook] { onFinished(hook); });
}

void LabWebhooks::onFinished(Hook &hook)
{
    // Clearing the reply first lets tell(hook) below send the next event.
    QNetworkReply *reply = std::exchange(hook.reply, nullptr);
    reply->deleteLater();
    if (!hook.sending)
        return;
    const QString key = hook.sending->key();
    // With no HTTP answer the status reads 0, outside 200–299, so it counts as a failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= kFirstSuccessStatus && status <= kLastSuccessStatus) {
        if (hook.failuresInRow > 0)
            qCInfo(lcLabService).noquote() << "Webhook" << hook.target.name << "takes events again";
        hook.failuresInRow = 0;
        // toldUpTo only moves forward, even when an older event is told late.
        if (!hook.toldUpTo.isValid() || hook.sending->recordedAt > hook.toldUpTo)
            hook.toldUpTo = hook.sending->recordedAt;
        hook.sending.reset();
        // Not written, the event is told again after a restart: at least once, never lost.
        if (!m_store->markTold(hook.target.name, key)) {
            // The event is still unmarked, so it is sent again after the first delay.
            hook.retryTimer.start(m_firstRetryMs);
            return;
        }
        qCDebug(lcLabService).noquote() << "Webhook" << hook.target.name << "told of" << key;
        emit told(hook.target.name, key);
        // Sends the next untold event at once rather than at the next poll.
        tell(hook);
        return;
    }
    const QString reason = failureOf(reply);
    // The count grows before the delay is computed, so the first failure waits firstMs.
    const int delay = retryDelay(++hook.failuresInRow, m_firstRetryMs, m_maxRetryMs);
    qCWarning(lcLabService).noquote() << QStringLiteral("Webhook %1 failed to take event %2 (%3); trying again in %4 s")
                                             .arg(hook.target.name, key, reason)
                                             .arg(double(delay) / kMillisecondsPerSecond);
    emit failed(hook.target.name, key, reason);
    hook.retryTimer.start(delay);
}

int LabWebhooks::retryDelay(int failuresInRow, int firstMs, int maxMs)
{
    qint64 delay = firstMs;
    // With firstMs 1000 and maxMs 60000: 1 failure waits 1000, 2 wait 2000, 3 wait 4000, and 7
    // reach 64000, cut to 60000; doubling stops at the cap, and qint64 keeps it from overflowing.
    for (int i = 1; i < failuresInRow && delay < maxMs; ++i)
        delay *= 2;
    return int(qMin<qint64>(delay, maxMs));
}
