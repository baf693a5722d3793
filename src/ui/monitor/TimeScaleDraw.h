#pragma once

#include <QTime>
#include <qwt_scale_draw.h>

// The plot's time axis: run time in seconds labelled as a time of day on a
// 24-hour clock, counted from a base time (midnight for a run).
class TimeScaleDraw : public QwtScaleDraw
{
public:
    explicit TimeScaleDraw(const QTime &base);
    ~TimeScaleDraw() override;

    QwtText label(double value) const override;

    // The label's text: the value truncated towards zero to whole seconds, added to
    // the base time; a day or more wraps past midnight.
    static QString timeText(const QTime &base, double value);

private:
    QTime m_base;
};
