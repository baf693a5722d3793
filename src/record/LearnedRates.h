// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/RampRates.h"

#include <optional>

// What the run history has learned of one machine's ramps (table
// "machine_rates"): each rate only once runs showed it, and how many runs it
// was learned from.
struct LearnedRates
{
    std::optional<RampRates::Rate> heating;
    std::optional<RampRates::Rate> cooling;
    std::optional<RampRates::Rate> lid;
    int runCount = 0;

    bool isEmpty() const { return !heating && !cooling && !lid; }
    // The learned rates where there are any, the defaults elsewhere.
    RampRates rates() const
    {
        RampRates rates;
        rates.heating = heating.value_or(rates.heating);
        rates.cooling = cooling.value_or(rates.cooling);
        rates.lid = lid.value_or(rates.lid);
        return rates;
    }
    bool operator==(const LearnedRates &other) const
    {
        return heating == other.heating && cooling == other.cooling && lid == other.lid && runCount == other.runCount;
    }
};
