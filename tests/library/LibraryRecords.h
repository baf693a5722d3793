// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/TavroProgram.h"
#include "protocol/TextConversion.h"

// A linear-ramp record as the ramp form makes it (a heat block when start and
// final are equal).
inline TavroProgram rampProgram(const QString &name, float start, float final, quint32 time)
{
    ShortLinearRampProtocol ramp;
    ramp.set_protocolname(TextConversion::toMessageText(name));
    ramp.set_starttemp(start);
    ramp.set_finaltemp(final);
    ramp.set_time(time);
    return TavroProgram::fromShortRamp(ramp);
}
