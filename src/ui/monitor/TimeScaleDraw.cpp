#include "ui/monitor/TimeScaleDraw.h"

#include <cmath>

#include <qwt_text.h>

namespace {
constexpr double kSecondsPerDay = 24 * 60 * 60;
}

TimeScaleDraw::TimeScaleDraw(const QTime &base) : m_base(base) {}

TimeScaleDraw::~TimeScaleDraw() = default;

QwtText TimeScaleDraw::label(double value) const
{
    return QwtText(timeText(m_base, value), QwtText::AutoText);
}

QString TimeScaleDraw::timeText(const QTime &base, double value)
{
    if (!std::isfinite(value))
        return QString();
    // Reduced by whole days first, so that no value the axis may be given overflows
    // the seconds the clock can add; the clock itself wraps what remains.
    const double seconds = std::fmod(std::trunc(value), kSecondsPerDay);
    return base.addSecs(static_cast<int>(seconds)).toString(Qt::TextDate);
}
