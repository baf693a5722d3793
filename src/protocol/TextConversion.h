// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QString>

#include <string>

// Names travel between widget text and the machine's 8-bit strings as Latin-1:
// one byte per character, "?" for any character Latin-1 cannot hold, and
// nothing for a zero character.
namespace TextConversion {

std::string toMessageText(const QString &text);
// The text as it comes back from the machine: what toMessageText keeps of it.
QString storedText(const QString &text);
QString fromMessageText(const std::string &text);

} // namespace TextConversion
