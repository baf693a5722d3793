// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/common/TimeScaleDraw.h"

#include "run/RunStatus.h"

#include <cmath>

#include <qwt_text.h>

namespace {
constexpr int kHourDigits = 2;
// Past this the seconds no longer fit a whole number; no axis comes near it.
constexpr double kLargestSeconds = 9.0e18;
} // namespace

TimeScaleDraw::TimeScaleDraw() = default;

TimeScaleDraw::~TimeScaleDraw() = default;

QwtText TimeScaleDraw::label(double value) const
{
    return QwtText(timeText(value), QwtText::AutoText);
}

QString TimeScaleDraw::timeText(double value)
{
    const double seconds = std::trunc(value);
    if (!(std::fabs(seconds) < kLargestSeconds))
        return QString();
    const QString text = RunStatus::durationText(quint64(std::fabs(seconds)), kHourDigits);
    return seconds < 0 ? QLatin1Char('-') + text : text;
}
