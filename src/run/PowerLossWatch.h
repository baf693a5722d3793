// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/PcrMessages.h"

#include <QDateTime>

#include <optional>

// Follows a machine's supply through its state reports. A loss of power is a
// stretch of reports that carry the NO_POWER fault; it lasts from the arrival of
// the first of them to the arrival of the first report without it. A machine
// keeps reporting while its heaters have no power, so the stretch is seen whole
// unless the machine is also unplugged, in which case it counts until the first
// report after the power is back.
class PowerLossWatch
{
public:
    // One state report and when it came. When it is the first with the power
    // back, the length of the loss it ends, in whole seconds (rounded to the
    // nearest; a clock set back counts as no time).
    std::optional<quint64> report(Error error, const QDateTime &arrival);

    bool isPowerOff() const { return m_offSince.isValid(); }
    // The arrival of the first report of the loss going on; invalid when none.
    QDateTime offSince() const { return m_offSince; }

private:
    QDateTime m_offSince;
};
