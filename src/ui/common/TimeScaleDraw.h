// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <qwt_scale_draw.h>

// The plot's time axis: run time in seconds labelled as hours, minutes and
// seconds from the start of the run, the hours counting on past a day.
class TimeScaleDraw : public QwtScaleDraw
{
public:
    TimeScaleDraw();
    ~TimeScaleDraw() override;

    QwtText label(double value) const override;

    // The label's text: the value truncated towards zero to whole seconds, as
    // "hh:mm:ss" ("25:00:00" past a day, "-00:00:05" before the start); empty
    // for a value that is not a number or beyond any count of seconds.
    static QString timeText(double value);
};
