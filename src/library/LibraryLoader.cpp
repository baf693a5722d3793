// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "library/LibraryLoader.h"

#include "library/LibraryLogging.h"
#include "library/ProgramExporter.h"
#include "library/TavroProgramModel.h"

#include <QMetaObject>
#include <QTimer>

#include <exception>
#include <stdexcept>
#include <utility>

LibraryLoader::LibraryLoader(TavroProgramModel &model, Naming naming, QObject *parent)
    : QObject(parent), m_model(model), m_naming(naming)
{
}

LibraryLoader::~LibraryLoader()
{
    // Set before the join: take then refuses every protocol still to be handed over, so the thread
    // ends without filling batches that would only be dropped.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void LibraryLoader::startText(const QByteArray &text)
{
    // The text is captured by value, so the reading thread keeps its own handle to it after the
    // caller's array is gone.
    start([text](const auto &take, const auto &counted, const auto &renamed) {
        ProgramExporter::readLibraryText(text, take, counted, renamed);
    });
}

void LibraryLoader::startFile(const QString &fileName)
{
    start([fileName](const auto &take, const auto &counted, const auto &renamed) {
        QByteArray text;
        QString error;
        // A file that cannot be had throws here; the thread catches it below and it becomes the
        // loader's error text.
        if (!ProgramExporter::readImportFile(fileName, &text, &error))
            throw std::runtime_error(error.toStdString());
        ProgramExporter::readLibraryText(text, take, counted, renamed);
    });
}

void LibraryLoader::start(Read read)
{
    // A loader reads once: the thread stays joinable until end() or cancel() joins it.
    Q_ASSERT(!m_loading && !m_thread.joinable());
    m_loading = true;
    m_thread = std::thread([this, read = std::move(read)] {
        std::vector<TavroProgram> batch;
        // Fills batches of kBatchSize and hands each over as it fills: 1200 protocols give two
        // batches of 500 from here and a last one of 200 after read returns. Returning false stops
        // the reader.
        const auto take = [&](TavroProgram &&program) {
            if (m_stop)
                return false;
            batch.push_back(std::move(program));
            if (batch.size() >= kBatchSize) {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_batches.push_back(std::move(batch));
                }
                // A moved-from vector has no set contents; clear() makes it an empty batch again.
                batch.clear();
                post();
            }
            return true;
        };
        QString error;
        try {
            read(
                take, [this](int total) { m_total = total; },
                [this](const std::vector<ProgramExporter::NameChange> &shown, int count) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_nameChangesShown = shown;
                    m_nameChangeCount = count;
                });
        } catch (const std::exception &e) {
            // The reader's text, with the line and column of the problem.
            error = QString::fromStdString(e.what());
        }
        {
            // The last partial batch, the end flag and the error go over under one lock, so
            // deliver sees them together.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!batch.empty())
                m_batches.push_back(std::move(batch));
            m_readDone = true;
            m_readError = error;
        }
        post();
    });
}

void LibraryLoader::post()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only one deliver is queued at a time; batches handed over while it waits are picked up
        // when deliver queues itself again.
        if (m_deliveryScheduled)
            return;
        m_deliveryScheduled = true;
    }
    // The queued call runs deliver on the thread this object lives on, not the reading thread.
    QMetaObject::invokeMethod(this, &LibraryLoader::deliver, Qt::QueuedConnection);
}

void LibraryLoader::deliver()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared before the batch is taken, so a post made during the append queues a new
        // delivery.
        m_deliveryScheduled = false;
    }
    // A name dialog of an import runs an event loop of its own inside a batch;
    // the next batch waits for this one, so file order holds.
    if (m_appending || !m_loading)
        return;
    std::vector<TavroProgram> batch;
    bool readDone = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_batches.empty()) {
            batch = std::move(m_batches.front());
            m_batches.pop_front();
        }
        // The reading is done here only when no batch is left after this one.
        readDone = m_readDone && m_batches.empty();
    }
    // The name question comes before the first non-empty batch. Declining stops the thread, drops
    // every batch and ends the reading.
    if (!batch.empty() && !nameChangesAccepted()) {
        m_declined = true;
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_batches.clear();
        }
        end();
        return;
    }
    const bool delivering = !m_stop && !batch.empty();
    // While this is set, a deliver reached from an event loop inside appendPrograms returns at
    // once, so batches keep file order.
    m_appending = true;
    if (delivering) {
        m_appended += static_cast<int>(batch.size());
        m_model.appendPrograms(std::move(batch), m_naming == Naming::Ask);
    }
    m_appending = false;
    if (delivering)
        emit progressed(m_appended, m_total);
    if (readDone) {
        end();
        return;
    }
    // Batches that came in while this one was appended: one per turn of the
    // event loop, so that the window answers in between.
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_readDone alone is checked too: the thread may have finished after the lock above was let
    // go, and a last delivery is still needed to end the reading.
    if ((!m_batches.empty() || m_readDone) && !m_deliveryScheduled) {
        m_deliveryScheduled = true;
        QTimer::singleShot(0, this, &LibraryLoader::deliver);
    }
}

bool LibraryLoader::nameChangesAccepted()
{
    // Asked at most once per loader.
    if (m_nameChangesAsked)
        return true;
    m_nameChangesAsked = true;
    std::vector<ProgramExporter::NameChange> shown;
    int count = 0;
    {
        // Told before the first protocol is handed over, so in by now.
        std::lock_guard<std::mutex> lock(m_mutex);
        shown = m_nameChangesShown;
        count = m_nameChangeCount;
    }
    if (count == 0 || m_naming != Naming::Ask || !m_nameChangeQuestion)
        return true;
    // The question runs an event loop of its own; deliveries wait for it.
    m_appending = true;
    const bool accepted = m_nameChangeQuestion(shown, count);
    m_appending = false;
    return accepted;
}

void LibraryLoader::end()
{
    if (m_thread.joinable())
        m_thread.join();
    m_loading = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_errorText = m_readError;
    }
    // Warns only for a stop nobody asked for with a reason shown, e.g. a cancel after 1000 of 3000
    // protocols.
    if (m_stop && !m_declined && m_errorText.isEmpty() && m_appended < m_total)
        qCWarning(lcLibrary) << "Library reading stopped after" << m_appended << "of" << m_total << "protocols";
    emit finished(m_errorText.isEmpty(), m_errorText);
}

void LibraryLoader::finish()
{
    if (!m_loading || m_appending)
        return;
    if (m_thread.joinable())
        m_thread.join();
    // With the thread joined, every batch is queued and m_readDone is set; each call appends one
    // batch until end() clears m_loading.
    while (m_loading)
        deliver();
}

void LibraryLoader::cancel()
{
    if (!m_loading)
        return;
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_batches.clear();
    }
    // During an append, ending is left to deliver: once the append returns, it sees the finished
    // read and queues the delivery that ends it.
    if (!m_appending)
        end();
}
