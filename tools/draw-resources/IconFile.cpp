// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "IconFile.h"

#include <QBuffer>

namespace {

constexpr int directoryHeaderSize = 6;
constexpr int directoryEntrySize = 16;
constexpr int bitmapInfoHeaderSize = 40;
constexpr quint16 iconResourceType = 1;
constexpr int largestBitmapSize = 255;

void appendLe16(QByteArray &bytes, quint32 value)
{
    bytes.append(char(value & 0xff));
    bytes.append(char((value >> 8) & 0xff));
}

void appendLe32(QByteArray &bytes, quint32 value)
{
    appendLe16(bytes, value & 0xffff);
    appendLe16(bytes, value >> 16);
}

QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A bitmap entry: the header gives twice the height, for the colour rows and the mask rows that follow them, both
// stored bottom row first.
QByteArray encodeBitmap(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    const int maskStride = ((width + 31) / 32) * 4;

    QByteArray bytes;
    appendLe32(bytes, bitmapInfoHeaderSize);
    appendLe32(bytes, quint32(width));
    appendLe32(bytes, quint32(2 * height));
    appendLe16(bytes, 1);  // planes
    appendLe16(bytes, 32); // bits per pixel
    appendLe32(bytes, 0);  // uncompressed
    appendLe32(bytes, quint32(width * height * 4 + maskStride * height));
    appendLe32(bytes, 0); // horizontal resolution, unused in icons
    appendLe32(bytes, 0); // vertical resolution
    appendLe32(bytes, 0); // palette colours
    appendLe32(bytes, 0); // important colours

    for (int y = height - 1; y >= 0; --y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            bytes.append(char(qBlue(row[x])));
            bytes.append(char(qGreen(row[x])));
            bytes.append(char(qRed(row[x])));
            bytes.append(char(qAlpha(row[x])));
        }
    }
    // Readers that ignore the alpha channel fall back to the mask: a set bit is a transparent pixel.
    for (int y = height - 1; y >= 0; --y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QByteArray maskRow(maskStride, '\0');
        for (int x = 0; x < width; ++x) {
            if (qAlpha(row[x]) == 0)
                maskRow[x / 8] = char(maskRow[x / 8] | (0x80 >> (x % 8)));
        }
        bytes.append(maskRow);
    }
    return bytes;
}

} // namespace

QByteArray encodeIconFile(const std::vector<QImage> &images)
{
    std::vector<QByteArray> payloads;
    payloads.reserve(images.size());
    for (const QImage &image : images)
        payloads.push_back(image.width() > largestBitmapSize ? encodePng(image) : encodeBitmap(image));

    QByteArray file;
    appendLe16(file, 0); // reserved
    appendLe16(file, iconResourceType);
    appendLe16(file, quint32(images.size()));

    quint32 offset = quint32(directoryHeaderSize + directoryEntrySize * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        // A width or height of 256 does not fit the byte; the format writes it as 0.
        file.append(char(images[i].width() & 0xff));
        file.append(char(images[i].height() & 0xff));
        file.append(char(0)); // palette colours
        file.append(char(0)); // reserved
        appendLe16(file, 1);  // planes
        appendLe16(file, 32); // bits per pixel
        appendLe32(file, quint32(payloads[i].size()));
        appendLe32(file, offset);
        offset += quint32(payloads[i].size());
    }
    for (const QByteArray &payload : payloads)
        file.append(payload);
    return file;
}
