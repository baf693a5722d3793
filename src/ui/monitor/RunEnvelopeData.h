// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "ui/monitor/RunCurveData.h"

#include <QRectF>

class RunEnvelope;

// The block temperature against run time of a run's envelope, as a curve reads
// it: a view over the kept points, never a copy. The envelope must outlive the view.
class RunEnvelopeData : public RunCurveData
{
public:
    explicit RunEnvelopeData(const RunEnvelope &envelope);

    size_t size() const override;
    QPointF sample(size_t i) const override;
    QRectF boundingRect() const override;
    quint64 generation() const override;
    size_t stableSize() const override;
    bool startsPiece(size_t i) const override;

private:
    const RunEnvelope &m_envelope;
};
