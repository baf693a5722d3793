// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/monitor/RunEnvelopeData.h"

#include "run/RunEnvelope.h"

#include <algorithm>

RunEnvelopeData::RunEnvelopeData(const RunEnvelope &envelope) : m_envelope(envelope) {}

size_t RunEnvelopeData::size() const
{
    return static_cast<size_t>(m_envelope.size());
}

QPointF RunEnvelopeData::sample(size_t i) const
{
    return m_envelope.point(static_cast<int>(i));
}

QRectF RunEnvelopeData::boundingRect() const
{
    // The envelope keeps only finite points and at most a few per column, so
    // its bounds cost no more than a redraw.
    if (m_envelope.isEmpty())
        return QRectF(1.0, 1.0, -2.0, -2.0);
    const QPointF first = m_envelope.point(0);
    double top = first.y();
    double bottom = first.y();
    for (int i = 1; i < m_envelope.size(); ++i) {
        top = std::min(top, m_envelope.point(i).y());
        bottom = std::max(bottom, m_envelope.point(i).y());
    }
    const double right = m_envelope.point(m_envelope.size() - 1).x();
    return QRectF(QPointF(first.x(), top), QPointF(right, bottom));
}

quint64 RunEnvelopeData::generation() const
{
    return m_envelope.generation();
}

size_t RunEnvelopeData::stableSize() const
{
    return static_cast<size_t>(m_envelope.stableSize());
}

bool RunEnvelopeData::startsPiece(size_t i) const
{
    return m_envelope.startsPiece(static_cast<int>(i));
}
