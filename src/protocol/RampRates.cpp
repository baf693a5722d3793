// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "protocol/RampRates.h"

#include <algorithm>
#include <cmath>
#include <limits>

int RampRates::Rate::milliseconds(double degrees) const
{
    const double distance = std::fabs(degrees);
    if (std::isnan(distance) || distance == 0.0)
        return 0;
    const double rate = degreesPerSecond > 0.0 ? degreesPerSecond : kDefaultDegreesPerSecond;
    double result = distance * 1000.0 / rate;
    // A settling time learned of a machine that closes in on a target quickly
    // may be negative; no move takes less than no time.
    if (settlingSeconds != 0.0 && std::isfinite(settlingSeconds))
        result = std::max(0.0, result + settlingSeconds * 1000.0 * std::min(1.0, distance / kSettlingDegrees));
    if (result >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(result);
}

bool RampRates::Rate::operator==(const Rate &other) const
{
    return degreesPerSecond == other.degreesPerSecond && settlingSeconds == other.settlingSeconds;
}

int RampRates::blockMilliseconds(double from, double to) const
{
    return (to > from ? heating : cooling).milliseconds(to - from);
}

bool RampRates::operator==(const RampRates &other) const
{
    return heating == other.heating && cooling == other.cooling && lid == other.lid;
}
