// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "record/RunPreview.h"

#include <QtEndian>

#include <cmath>
#include <cstddef>

namespace RunPreview {

QVector<float> fromSamples(const QVector<double> &runTimes, const QVector<double> &temperatures, int points)
{
    // Samples pair up by index, so any surplus entries in the longer vector are ignored.
    const int count = qMin(runTimes.size(), temperatures.size());
    if (count == 0 || points <= 0)
        return {};
    const double first = runTimes.first();
    // A single sample, or samples that all share one run time, have no span to spread over and
    // collapse to one point.
    const double span = runTimes.at(count - 1) - first;
    if (span <= 0.0)
        points = 1;

    QVector<double> sums(points, 0.0);
    QVector<int> counts(points, 0);
    for (int i = 0; i < count; ++i) {
        // Maps a sample's share of the span onto the buckets 0 to points-1. For example, with 64
        // points and a span of 100 s, a sample at 50 s gives 50/100×63 = 31.5, which rounds to
        // bucket 32. The first sample always lands in bucket 0.
        const int bucket =
            span > 0.0 ? qBound(0, int(std::lround((runTimes.at(i) - first) / span * (points - 1))), points - 1) : 0;
        sums[bucket] += temperatures.at(i);
        ++counts[bucket];
    }

    // A stretch without a state (the machine unseen for a while) carries the last value on.
    QVector<float> preview(points);
    int firstFilled = 0;
    // Ends because count > 0 puts at least one sample in some bucket.
    while (counts.at(firstFilled) == 0)
        ++firstFilled;
    // Any leading empty buckets take the first filled bucket's average.
    float last = float(sums.at(firstFilled) / counts.at(firstFilled));
    for (int bucket = 0; bucket < points; ++bucket) {
        if (counts.at(bucket) > 0)
            last = float(sums.at(bucket) / counts.at(bucket));
        preview[bucket] = last;
    }
    return preview;
}

QByteArray encode(const QVector<float> &preview)
{
    // Four bytes per value: 64 points make 256 bytes.
    QByteArray bytes(preview.size() * int(sizeof(float)), Qt::Uninitialized);
    for (int i = 0; i < preview.size(); ++i)
        qToLittleEndian(preview.at(i), bytes.data() + std::size_t(i) * sizeof(float));
    return bytes;
}

QVector<float> decode(const QByteArray &bytes)
{
    // Trailing bytes short of a whole float are dropped, so 10 bytes give 2 values.
    QVector<float> preview(bytes.size() / int(sizeof(float)));
    for (int i = 0; i < preview.size(); ++i)
        preview[i] = qFromLittleEndian<float>(bytes.constData() + std::size_t(i) * sizeof(float));
    return preview;
}

} // namespace RunPreview
