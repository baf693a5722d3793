// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "record/DataLogWriter.h"

#include "record/RecordLogging.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSaveFile>

namespace {
constexpr char kSeparator = ',';
constexpr char kLineEnd[] = "\r\n";
// Numbers are written in fixed notation with exactly this many decimals, so 21.5 becomes
// "21.500000" and no value ever comes out in exponent form.
constexpr int kDecimals = 6;
// Rows are gathered and written in blocks of about this many bytes.
constexpr int kWriteBlockSize = 64 * 1024;

void appendNumber(QByteArray &row, double value)
{
    row += QByteArray::number(value, 'f', kDecimals);
}
} // namespace

// The five names follow the order in which writeRows emits a Row's fields, and the header ends in
// CRLF like every row.
const char DataLogWriter::kHeader[] = "system_time(secs),time(secs),block_temp(C),lid_temp(C),probe1_temp(C)\r\n";

double DataLogWriter::clockSeconds(const QDateTime &firstClockTime, const QDateTime &clockTime, const QTimeZone &zone)
{
    // Midnight of the first state's date, read in `zone`, is the zero of the clock column. msecsTo
    // counts real elapsed time, so a first state at 23:59:00 and a later one at 00:00:30 give
    // 86430 seconds for the later one.
    const QDateTime firstDayStart(firstClockTime.toTimeZone(zone).date(), QTime(0, 0), zone);
    return static_cast<double>(firstDayStart.msecsTo(clockTime)) / 1000.0;
}

bool DataLogWriter::writeRows(QIODevice &device, int count, const std::function<Row(int)> &rowAt)
{
    // The header opens the first block, so it goes out with the first write; with no rows, the
    // header alone is written.
    QByteArray block(kHeader);
    // The extra room covers the row that pushes the block past the threshold before it is flushed.
    block.reserve(kWriteBlockSize + 256);
    for (int i = 0; i < count; ++i) {
        const Row row = rowAt(i);
        // Four values take a trailing comma, and the probe temperature ends the row with CRLF, so
        // no line ends in a separator.
        for (double value : {row.clockTime, row.runTime, row.blockTemp, row.lidTemp}) {
            appendNumber(block, value);
            block += kSeparator;
        }
        appendNumber(block, row.probeTemp);
        block += kLineEnd;
        // A block is flushed once it reaches the threshold, so the memory held stays near
        // kWriteBlockSize however many rows there are.
        if (block.size() >= kWriteBlockSize) {
            // Any count other than the block's size, -1 included, counts as a refusal; the rows
            // after it are not written.
            if (device.write(block) != block.size())
                return false;
            block.clear();
        }
    }
    // The block is empty here only when the last row's flush emptied it; with zero rows it still
    // holds the header.
    return block.isEmpty() || device.write(block) == block.size();
}

bool DataLogWriter::write(QIODevice &device, const QVector<RecordedState> &states, const QTimeZone &zone)
{
    // With no states the first clock time is invalid, but it is never read because no row is asked
    // for.
    const QDateTime firstClockTime = states.isEmpty() ? QDateTime() : states.first().clockTime;
    return writeRows(device, states.size(), [&](int i) {
        const RecordedState &state = states.at(i);
        return Row{clockSeconds(firstClockTime, state.clockTime, zone), double(state.runTime), state.blockTemp,
                   state.lidTemp, state.probeTemp};
    });
}

bool DataLogWriter::save(const QString &fileName, const QVector<RecordedState> &states, QString *errorString,
                         const QTimeZone &zone)
{
    QSaveFile file(fileName);
    QString reason;
    // Unbuffered, so that a short write (a full disk) shows in write()'s answer.
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    // A failed write with no file error set means the device took fewer bytes without saying why,
    // so a generic translated reason is used.
    if (opened && !write(file, states, zone)) {
        reason = file.error() != QFileDevice::NoError
                     ? file.errorString()
                     : QCoreApplication::translate("DataLogWriter", "the data could not be written");
        // The temporary file is discarded and commit is skipped, so an existing file at fileName
        // stays as it was.
        file.cancelWriting();
    } else if (!opened || !file.commit()) {
        reason = file.errorString();
    }
    // The reason stays null only when nothing failed.
    if (reason.isNull())
        return true;
    qCWarning(lcRecord).noquote() << "Data log not written to" << fileName << ":" << reason;
    // errorString is optional and is left untouched on success.
    if (errorString)
        *errorString = reason;
    return false;
}
