#include "run/RunSeries.h"

#include <QByteArray>
#include <QIODevice>

namespace {
constexpr char kSeparator = ',';
constexpr char kLineEnd[] = "\r\n";
constexpr int kDecimals = 6;
// Rows are gathered and written in blocks of about this many bytes.
constexpr int kWriteBlockSize = 64 * 1024;

void appendNumber(QByteArray &row, double value)
{
    row += QByteArray::number(value, 'f', kDecimals);
}
} // namespace

const char RunSeries::kDataLogHeader[] = "system_time(secs),time(secs),block_temp(C),lid_temp(C),probe1_temp(C)\r\n";

void RunSeries::append(double clockTime, double runTime, double blockTemp, double lidTemp, double probeTemp)
{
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
    ++m_generation;
}

bool RunSeries::writeDataLog(QIODevice &device) const
{
    QByteArray block(kDataLogHeader);
    block.reserve(kWriteBlockSize + 256);
    for (int i = 0; i < size(); ++i) {
        appendNumber(block, m_clockTimes.at(i));
        block += kSeparator;
        appendNumber(block, m_runTimes.at(i));
        block += kSeparator;
        appendNumber(block, m_blockTemps.at(i));
        block += kSeparator;
        appendNumber(block, m_lidTemps.at(i));
        block += kSeparator;
        appendNumber(block, m_probeTemps.at(i));
        block += kLineEnd;
        if (block.size() >= kWriteBlockSize) {
            if (device.write(block) != block.size())
                return false;
            block.clear();
        }
    }
    return block.isEmpty() || device.write(block) == block.size();
}
