// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QVector>

class QIODevice;

// The values of one run as the plot received them, one entry per plotted state,
// kept in step: the local clock time and the run time in seconds, and the block,
// lid and probe temperatures in degrees Celsius. The plot's curve reads the run
// time and block temperature from here without copying them.
class RunSeries
{
public:
    void append(double clockTime, double runTime, double blockTemp, double lidTemp, double probeTemp);
    void clear();
    // Drops `count` entries from index `from` on.
    void remove(int from, int count);

    int size() const { return m_runTimes.size(); }
    bool isEmpty() const { return m_runTimes.isEmpty(); }

    const QVector<double> &clockTimes() const { return m_clockTimes; }
    const QVector<double> &runTimes() const { return m_runTimes; }
    const QVector<double> &blockTemps() const { return m_blockTemps; }
    const QVector<double> &lidTemps() const { return m_lidTemps; }
    const QVector<double> &probeTemps() const { return m_probeTemps; }

    // Changes whenever the series lose entries, so that a reader caching what it
    // made of them knows to start again.
    quint64 generation() const { return m_generation; }

    // The data log: a header line, then one row per entry, comma-separated with
    // six decimals and CRLF line ends; the `skipCount` entries from index
    // `skipFrom` on are left out. False when a write failed.
    bool writeDataLog(QIODevice &device, int skipFrom = 0, int skipCount = 0) const;

private:
    QVector<double> m_clockTimes;
    QVector<double> m_runTimes;
    QVector<double> m_blockTemps;
    QVector<double> m_lidTemps;
    QVector<double> m_probeTemps;
    quint64 m_generation = 0;
};
