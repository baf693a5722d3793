#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <hidapi.h>

// A scripted stand-in for hidapi, linked into the device tests: the test
// executable's definitions of the hid_* functions take the place of the
// library's. Each machine answers reads from a queue the test fills and records
// every report written to it.
namespace ScriptedHid {

// What one hid_read returns: the bytes, or a negative result for a failed read.
struct Read
{
    QByteArray bytes;
    int result = 0;
};

struct Machine
{
    QByteArray path;
    QString serialNumber; // as listed by hid_enumerate
    QString handleSerial; // as read from an open handle
    bool serialReadable = true;
    bool plugged = true;
    bool openFails = false;
    int failWriteAt = -1;      // index of the write that fails, counted over the machine's writes
    QList<Read> reads;         // answered in order; an empty queue reads 0 bytes
    QList<QByteArray> written; // every report written, failed ones excluded
    int writeAttempts = 0;
    int openHandles = 0;
    int nonblocking = -1;
    int serialRequests = 0;

    // Queues a stream of machine messages as 64-byte input reports, the last one
    // padded with zeros as the machine pads its frames.
    void queueStream(const QByteArray &stream);
    // Queues one read returning exactly these bytes.
    void queueRead(const QByteArray &bytes);
    void queueFailedRead();
};

// Forgets every machine; handles still open keep pointing at freed records, so
// call it only between tests once every connection is gone.
void reset();
Machine &addMachine(const QByteArray &path, const QString &serialNumber);
// An open handle to the machine, as hid_open_path would give.
hid_device *open(Machine &machine);
int enumerations(); // lists handed out and not yet freed
int exitCalls();

} // namespace ScriptedHid
