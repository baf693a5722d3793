// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "run/RemainingEstimate.h"

#include <cmath>
#include <limits>

namespace {

constexpr qint64 kMillisecondsPerSecond = 1000;

bool inRun(Status status)
{
    return status == RUNNING || status == PAUSED || status == START_UP;
}

} // namespace

qint64 RemainingEstimate::update(const TavroProgram &program, const PCRState &state, const RampRates &rates)
{
    m_startedNow = false;
    // A report outside RUNNING, PAUSED or START_UP, or a run time going back (a new run), ends the
    // tracked run.
    if (!inRun(state.status()) || (m_started && state.timeinsec() < m_lastRunTime))
        m_started = false;
    m_lastRunTime = state.timeinsec();

    const TavroProgram::Remaining now = program.remaining(state, rates);
    if (!m_started) {
        // The start figures are taken only from a RUNNING state; START_UP and PAUSED get the plain
        // estimate.
        if (state.status() != RUNNING)
            return now.totalMs;
        m_started = true;
        m_startedNow = true;
        m_startRunTime = state.timeinsec();
        m_atStart = now;
        return now.totalMs;
    }

    constexpr qint64 kEndless = std::numeric_limits<qint64>::max();
    // Endless estimates cannot be subtracted, so they pass unscaled.
    if (now.totalMs == kEndless || m_atStart.totalMs == kEndless || m_atStart.movingMs == kEndless)
        return now.totalMs;
    const qint64 holdingNow = now.totalMs - now.movingMs;
    const qint64 holdingAtStart = m_atStart.totalMs - m_atStart.movingMs;
    const qint64 estimatedMovingDone = m_atStart.movingMs - now.movingMs;
    const qint64 passed = (qint64(state.timeinsec()) - qint64(m_startRunTime)) * kMillisecondsPerSecond;
    // Moving time actually spent is the time passed less the holding used up. For example, start
    // 1000 s total with 400 s moving, now 910 s with 350 s moving after 100 s: 60 s of moving
    // against 50 s estimated gives factor 1.2, so 560 + 420 = 980 s.
    const qint64 movingDone = passed - (holdingAtStart - holdingNow);
    // Moves of years are left as estimated: scaling them says nothing useful.
    constexpr qint64 kMostMovingScaledMs = qint64{1} << 50;
    if (estimatedMovingDone < kMinMovingForCorrectionMs || movingDone <= 0 || now.movingMs <= 0 ||
        now.movingMs > kMostMovingScaledMs)
        return now.totalMs;
    // The factor stays between 1/kMaxCorrection and kMaxCorrection.
    const double factor =
        qBound(1.0 / kMaxCorrection, double(movingDone) / double(estimatedMovingDone), kMaxCorrection);
    return holdingNow + qint64(std::llround(double(now.movingMs) * factor));
}

qint64 RemainingEstimate::estimatedLengthSeconds() const
{
    if (!m_started)
        return -1;
    // The run time at the start plus that start's whole estimate, with a negative estimate
    // counting as none.
    return qint64(m_startRunTime) + qMax<qint64>(0, m_atStart.totalMs) / kMillisecondsPerSecond;
}
