// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QByteArray>
#include <QVector>

// Reassembles the frames the program writes to a machine. A frame is a type
// byte, a length byte, the payload and zero padding, cut into 64-byte slices
// that arrive one output report at a time. The length byte holds only the low
// 8 bits of the payload size, so a frame of 256 payload bytes or more is found
// by its extent instead: the frame ends where the padding after a candidate
// payload (size = length byte + k × 256) fills the last slice and the payload
// parses as the message its type names. Frames always start on a slice
// boundary, so after anything unreadable the decoder falls back in step at the
// next slice.
class HostFrameDecoder
{
public:
    static constexpr int kSliceSize = 64;
    // Largest frame a machine accepts; a protocol of a hundred steps is far below it.
    static constexpr int kMaxFrameSize = 64 * kSliceSize;

    struct Frame
    {
        int type = 0;
        QByteArray payload;
        // False for slices that make no message (unknown type, no payload that
        // parses): the machine ignores them.
        bool valid = false;
    };

    // One slice of frame data: the 64 bytes that follow the report id.
    void addSlice(const QByteArray &slice);
    // The frames that are complete. A frame that could equally be the start of a
    // longer one waits for the next slice; with flush set (the program has
    // finished writing) it is taken as it stands, and a frame that cannot be
    // completed from what arrived is given up.
    QVector<Frame> takeFrames(bool flush);
    bool hasPendingData() const { return !m_pending.isEmpty(); }

    // Whether the bytes are a complete message of the given MessageType.
    static bool parsesAs(int type, const char *data, int size);

private:
    enum class Outcome
    {
        Frame,      // a frame of `size` bytes was found
        Unreadable, // the first `size` bytes make no message
        Wait,       // more slices are needed to decide
    };
    Outcome decodeFront(bool flush, int &frameSize, int &payloadSize) const;

    QByteArray m_pending;
};
