// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QByteArray>
#include <QVector>

// The small picture of a run's block curve that the history lists beside each
// run: the block temperature averaged over equal stretches of run time. Kept
// with the run once it has ended, so that listing thousands of runs reads none
// of their states.
namespace RunPreview {

constexpr int kPoints = 64;

// The curve of these samples (run times ascending, one temperature each) in at
// most `points` values; empty for no samples.
QVector<float> fromSamples(const QVector<double> &runTimes, const QVector<double> &temperatures, int points = kPoints);

// As the file holds it: little-endian 32-bit floats.
QByteArray encode(const QVector<float> &preview);
QVector<float> decode(const QByteArray &bytes);

} // namespace RunPreview
