// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "protocol/TextConversion.h"

#include <QVector>

namespace TextConversion {

std::string toMessageText(const QString &text)
{
    // Walk code points, not UTF-16 units, so that a character outside the
    // basic plane becomes one "?" rather than two.
    const QVector<uint> codePoints = text.toUcs4();
    std::string result;
    result.reserve(codePoints.size());
    for (uint codePoint : codePoints) {
        // A zero would end the name where the machine reads it as a C string.
        if (codePoint == 0)
            continue;
        result.push_back(codePoint <= 0xFF ? static_cast<char>(codePoint) : '?');
    }
    return result;
}

QString storedText(const QString &text)
{
    return fromMessageText(toMessageText(text));
}

QString fromMessageText(const std::string &text)
{
    return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

} // namespace TextConversion
