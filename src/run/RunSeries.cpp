// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "run/RunSeries.h"

#include "record/DataLogWriter.h"

#include <QIODevice>

void RunSeries::append(double clockTime, double runTime, double blockTemp, double lidTemp, double probeTemp)
{
    // All five vectors grow together, so one index names one state in each. size() reads only the
    // run times.
    m_clockTimes.append(clockTime);
    m_runTimes.append(runTime);
    m_blockTemps.append(blockTemp);
    m_lidTemps.append(lidTemp);
    m_probeTemps.append(probeTemp);
}

void RunSeries::clear()
{
    m_clockTimes.clear();
    m_runTimes.clear();
    m_blockTemps.clear();
    m_lidTemps.clear();
    m_probeTemps.clear();
    // Only clear() and remove() change the generation. An append leaves cached readings of the
    // earlier entries valid.
    ++m_generation;
}

void RunSeries::remove(int from, int count)
{
    // Nothing is removed, so the generation stays as it is.
    if (count <= 0)
        return;
    m_clockTimes.remove(from, count);
    m_runTimes.remove(from, count);
    m_blockTemps.remove(from, count);
    m_lidTemps.remove(from, count);
    m_probeTemps.remove(from, count);
    ++m_generation;
}

bool RunSeries::writeDataLog(QIODevice &device, int skipFrom, int skipCount) const
{
    skipCount = qBound(0, skipCount, size());
    return DataLogWriter::writeRows(device, size() - skipCount, [this, skipFrom, skipCount](int row) {
        // The rows skip over the removed stretch. With skipFrom 2 and skipCount 3, rows 0 and 1
        // read entries 0 and 1, and row 2 reads entry 5.
        const int i = row < skipFrom ? row : row + skipCount;
        return DataLogWriter::Row{m_clockTimes.at(i), m_runTimes.at(i), m_blockTemps.at(i), m_lidTemps.at(i),
                                  m_probeTemps.at(i)};
    });
}
