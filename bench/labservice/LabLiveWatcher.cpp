// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "LabLiveWatcher.h"

#include <httplib.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// The client's path, the blank line that ends a Server-Sent Event, and the field prefix of an
// event's payload. Their sizeof counts the terminating zero, hence the -1 where lengths are
// needed.
constexpr char kLivePath[] = "/api/v1/live";
constexpr char kEventEnd[] = "\n\n";
constexpr char kDataField[] = "data: ";
// Longer than the stream's keep-alive comment, so that a quiet lab is not taken for a dead stream.
constexpr int kReadTimeoutSeconds = 60;

} // namespace

LabLiveWatcher::LabLiveWatcher(int port) : m_port(port) {}

LabLiveWatcher::~LabLiveWatcher()
{
    stop();
}

// The client is made here but used only by the worker thread, apart from stop, which interrupts
// it. Calling start twice without stop would assign to a joinable std::thread.
void LabLiveWatcher::start(qint64 countFromMs)
{
    m_countFromMs = countFromMs;
    m_client = std::make_unique<httplib::Client>("127.0.0.1", m_port);
    m_client->set_read_timeout(kReadTimeoutSeconds, 0);
    m_thread = std::thread([this] { run(); });
}

// m_stopping is set before the client is stopped so that run, when Get returns, leaves without
// recording a problem. stop does nothing if the thread was never started or was already joined.
void LabLiveWatcher::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    m_client->stop();
    m_thread.join();
}

// A copy is returned under the lock, because the worker keeps appending.
std::vector<double> LabLiveWatcher::delaysMs() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_delays;
}

QString LabLiveWatcher::problem() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_problem;
}

void LabLiveWatcher::run()
{
    // Get blocks on the worker thread for the whole stream and calls this receiver for each chunk.
    // Returning false ends the download.
    const httplib::Result result = m_client->Get(kLivePath, [this](const char *data, size_t length) {
        const qint64 arrived = QDateTime::currentMSecsSinceEpoch();
        // An event of the whole lab arrives in many pieces: only the new part is searched for its end.
        const int from = std::max(0, m_buffer.size() - int(sizeof(kEventEnd) - 2));
        m_buffer.append(data, int(length));
        // After the first event is cut off, the buffer starts afresh, so later searches begin at
        // 0.
        for (int end = m_buffer.indexOf(kEventEnd, from); end >= 0; end = m_buffer.indexOf(kEventEnd)) {
            const QByteArray event = m_buffer.left(end);
            m_buffer.remove(0, end + int(sizeof(kEventEnd) - 1));
            // Keep-alive comments and other fields do not start with "data: " and are dropped.
            if (event.startsWith(kDataField))
                take(event.mid(int(sizeof(kDataField) - 1)), arrived);
        }
        return !m_stopping;
    });
    if (m_stopping)
        return;
    // The stream ended without a stop: either the server closed it, which gives a status, or the
    // request failed or timed out.
    std::lock_guard<std::mutex> guard(m_lock);
    m_problem =
        result
            ? QStringLiteral("the stream ended with HTTP status %1").arg(result->status)
            : QStringLiteral("the stream failed: %1").arg(QString::fromStdString(httplib::to_string(result.error())));
}

// m_buffer and m_seen are touched only on the worker thread, so only m_delays needs the lock.
void LabLiveWatcher::take(const QByteArray &data, qint64 arrivedMs)
{
    ++m_events;
    // Malformed JSON gives an empty array, so the event is counted but adds no delays.
    const QJsonArray machines = QJsonDocument::fromJson(data).object().value(QStringLiteral("machines")).toArray();
    std::vector<double> delays;
    for (const QJsonValue &value : machines) {
        const QJsonObject machine = value.toObject();
        const QDateTime time =
            QDateTime::fromString(machine.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        if (!time.isValid())
            continue;
        const qint64 published = time.toMSecsSinceEpoch();
        const QString key = machine.value(QStringLiteral("pc")).toString() + QLatin1Char('/') +
                            machine.value(QStringLiteral("machine")).toString();
        // A machine whose time has not moved past the newest seen is skipped, so each state is
        // counted once, at its first arrival.
        auto seen = m_seen.find(key);
        if (seen != m_seen.end() && *seen >= published)
            continue;
        m_seen.insert(key, published);
        // States published before countFromMs still enter m_seen, so they are never counted later.
        if (published >= m_countFromMs)
            delays.push_back(double(arrivedMs - published));
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_delays.insert(m_delays.end(), delays.begin(), delays.end());
}
