// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QByteArray>
#include <QImage>

#include <vector>

// A Windows icon file holding the images given, one directory entry each. Images of 256 pixels are stored as
// PNG, as Windows expects at that size; smaller ones as 32-bit bitmaps with an AND mask, which every reader
// of the format understands.
QByteArray encodeIconFile(const std::vector<QImage> &images);
