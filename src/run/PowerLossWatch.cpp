// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "run/PowerLossWatch.h"

namespace {
// Whole seconds are rounded to the nearest by adding half a second before dividing.
constexpr qint64 kMillisecondsPerSecond = 1000;
} // namespace

std::optional<quint64> PowerLossWatch::report(Error error, const QDateTime &arrival)
{
    if (error == NO_POWER) {
        // Later NO_POWER reports keep the first arrival, so the loss counts from its start.
        if (!m_offSince.isValid())
            m_offSince = arrival;
        return std::nullopt;
    }
    if (!m_offSince.isValid())
        return std::nullopt;
    // A clock set back counts as zero. For example, 2500 ms becomes (2500 + 500) / 1000 = 3 s.
    const qint64 offMs = qMax<qint64>(0, m_offSince.msecsTo(arrival));
    m_offSince = QDateTime();
    return quint64((offMs + kMillisecondsPerSecond / 2) / kMillisecondsPerSecond);
}
