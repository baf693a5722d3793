// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "record/RecordedState.h"

RecordedState RecordedState::fromMessage(const PCRState &state, const QDateTime &clockTime)
{
    RecordedState recorded;
    // Stored in UTC, so equality and the database's ISO text do not depend on the local zone.
    recorded.clockTime = clockTime.toUTC();
    recorded.runTime = state.timeinsec();
    recorded.step = state.step();
    recorded.cycle = state.cycle();
    recorded.status = state.status();
    recorded.error = state.error();
    // Temperatures are widened from the message's values to double.
    recorded.blockTemp = state.blocktemp();
    recorded.lidTemp = state.lidtemp();
    recorded.probeTemp = state.probetemp();
    return recorded;
}

bool RecordedState::operator==(const RecordedState &other) const
{
    // QDateTime equality compares instants, so the same moment in any time spec is equal.
    return clockTime == other.clockTime && runTime == other.runTime && step == other.step && cycle == other.cycle &&
           status == other.status && error == other.error && blockTemp == other.blockTemp && lidTemp == other.lidTemp &&
           probeTemp == other.probeTemp;
}
