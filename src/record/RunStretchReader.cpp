// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "record/RunStretchReader.h"

#include "record/RecordLogging.h"
#include "record/RunDatabase.h"

RunStretchReader::RunStretchReader(const QString &databasePath, QObject *parent) : QObject(parent), m_path(databasePath)
{
    qRegisterMetaType<QVector<RunStretch>>();
    m_thread.setObjectName(QStringLiteral("cyclora-run-stretches"));
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

RunStretchReader::~RunStretchReader()
{
    // A read under way ends; those waiting are dropped. The connection is
    // closed on the thread that opened it.
    m_closing = true;
    QMetaObject::invokeMethod(
        m_worker, [this] { m_database.reset(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void RunStretchReader::request(qint64 runId)
{
    QMetaObject::invokeMethod(m_worker, [this, runId] {
        if (m_closing)
            return;
        if (!m_database)
            m_database = std::make_unique<RunDatabase>(m_path);
        if (!m_database->isOpen() && !m_database->openReadOnly())
            qCDebug(lcRecord).noquote() << "Run stretches not read:" << m_database->errorText();
        const QVector<RunStretch> stretches =
            m_database->isOpen() ? m_database->stretches(runId) : QVector<RunStretch>();
        // Delivered on the window's thread; dropped if the reader is gone by then.
        QMetaObject::invokeMethod(
            this, [this, runId, stretches] { emit stretchesRead(runId, stretches); }, Qt::QueuedConnection);
    });
}
