// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "sim/HostFrameDecoder.h"

#include "device/Pcr.pb.h"

namespace {

constexpr int kHeaderSize = 2;
// The length byte carries the payload size modulo this.
constexpr int kLengthByteRange = 256;
// Every protobuf field starts with a tag byte whose field number is at least 1,
// so a payload byte at a field boundary is 8 or more; a frame's type byte
// (1 to 6) can never continue a payload there.
constexpr unsigned char kSmallestTagByte = 8;

int frameSizeFor(int payloadSize)
{
    const int bytes = payloadSize + kHeaderSize;
    return (bytes + HostFrameDecoder::kSliceSize - 1) / HostFrameDecoder::kSliceSize * HostFrameDecoder::kSliceSize;
}

bool isKnownType(unsigned char type)
{
    return type >= CURRENT_STATE && type <= SOFTWARE_SETTINGS;
}

bool zeroFrom(const QByteArray &data, int from, int to)
{
    for (int i = from; i < to; ++i) {
        if (data.at(i) != 0)
            return false;
    }
    return true;
}

template <typename Message> bool parses(const char *data, int size)
{
    // The partial parse does not log missing fields; candidates that fail are normal here.
    Message message;
    return message.ParsePartialFromArray(data, size) && message.IsInitialized();
}

} // namespace

bool HostFrameDecoder::parsesAs(int type, const char *data, int size)
{
    switch (type) {
    case CURRENT_STATE:
        return parses<PCRState>(data, size);
    case ACTION:
        return parses<Action>(data, size);
    case PCR_PROTOCOL:
        return parses<PCRProtocol>(data, size);
    case SHORT_PCR_PROTOCOL:
        return parses<ShortPCRProtocol>(data, size);
    case MACHINE_SETTINGS:
        return parses<MachineSettings>(data, size);
    case SOFTWARE_SETTINGS:
        return parses<SoftwareSettings>(data, size);
    default:
        return false;
    }
}

void HostFrameDecoder::addSlice(const QByteArray &slice)
{
    QByteArray whole = slice.left(kSliceSize);
    whole.append(QByteArray(kSliceSize - whole.size(), '\0'));
    m_pending.append(whole);
}

HostFrameDecoder::Outcome HostFrameDecoder::decodeFront(bool flush, int &frameSize, int &payloadSize) const
{
    const int available = m_pending.size();
    const auto type = static_cast<unsigned char>(m_pending.at(0));
    if (!isKnownType(type)) {
        frameSize = kSliceSize;
        return Outcome::Unreadable;
    }
    const int lengthByte = static_cast<unsigned char>(m_pending.at(1));
    const char *payload = m_pending.constData() + kHeaderSize;

    for (int size = lengthByte; frameSizeFor(size) <= qMin(available, kMaxFrameSize); size += kLengthByteRange) {
        const int extent = frameSizeFor(size);
        if (!zeroFrom(m_pending, kHeaderSize + size, extent))
            continue;
        const bool paddingSeen = kHeaderSize + size < extent;
        const bool moreArrived = extent < available;
        if (parsesAs(type, payload, size)) {
            // Padding after a payload that parses ends the frame: a longer payload
            // would need a zero tag byte there. Without padding the next slice
            // decides: the start of a new frame, or more of this payload.
            if (paddingSeen || (moreArrived && static_cast<unsigned char>(m_pending.at(extent)) < kSmallestTagByte) ||
                (!moreArrived && flush)) {
                frameSize = extent;
                payloadSize = size;
                return Outcome::Frame;
            }
            if (!moreArrived)
                return Outcome::Wait;
        } else if (paddingSeen && moreArrived && isKnownType(static_cast<unsigned char>(m_pending.at(extent)))) {
            // Padded where the length byte says and followed by what looks like a
            // new frame: this one is damaged; do not let it swallow the next.
            frameSize = extent;
            return Outcome::Unreadable;
        }
    }

    if (flush || available >= kMaxFrameSize) {
        frameSize = kSliceSize;
        return Outcome::Unreadable;
    }
    return Outcome::Wait;
}

QVector<HostFrameDecoder::Frame> HostFrameDecoder::takeFrames(bool flush)
{
    QVector<Frame> frames;
    while (!m_pending.isEmpty()) {
        int frameSize = 0;
        int payloadSize = 0;
        const Outcome outcome = decodeFront(flush, frameSize, payloadSize);
        if (outcome == Outcome::Wait)
            break;
        Frame frame;
        frame.type = static_cast<unsigned char>(m_pending.at(0));
        if (outcome == Outcome::Frame) {
            frame.payload = m_pending.mid(kHeaderSize, payloadSize);
            frame.valid = true;
        }
        frames.append(frame);
        m_pending.remove(0, frameSize);
    }
    return frames;
}
