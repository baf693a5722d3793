// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QtGlobal>

// How fast a machine moves its block (heating and cooling apart) and heats its
// lid, as the remaining-time estimate counts it. A move of D degrees takes
// D / degreesPerSecond seconds plus a settling time: machines close the last
// degrees before a target more slowly than they ramp (kSettlingDegrees). A machine nothing has
// been learned of moves at kDefaultDegreesPerSecond, with no settling time.
class RampRates
{
public:
    static constexpr double kDefaultDegreesPerSecond = 1.5;
    // The settling time is that of closing the last this many degrees: a
    // shorter move (a block already at its hold, a step or two off) settles
    // in that share of it.
    static constexpr double kSettlingDegrees = 1.0;

    struct Rate
    {
        double degreesPerSecond = kDefaultDegreesPerSecond;
        double settlingSeconds = 0.0;

        // Milliseconds to move this many degrees (either way), truncated toward
        // zero and never negative. A temperature that is not a number counts
        // nothing; an absurdly large move saturates.
        int milliseconds(double degrees) const;
        bool operator==(const Rate &other) const;
        bool operator!=(const Rate &other) const { return !(*this == other); }
    };

    Rate heating;
    Rate cooling;
    Rate lid;

    // Milliseconds for the block to go from one temperature to another.
    int blockMilliseconds(double from, double to) const;
    // Milliseconds for the lid to heat by this many degrees.
    int lidMilliseconds(double degrees) const { return lid.milliseconds(degrees); }

    bool operator==(const RampRates &other) const;
    bool operator!=(const RampRates &other) const { return !(*this == other); }
};
