// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QString>

// What the user's settings keep for the lab link.
class LabLinkSettings
{
public:
    static constexpr char kGroup[] = "LabLink";

    // The PC's identifier to the lab: a random UUID made at the first call and
    // kept in the settings from then on. Never the system's machine id, which
    // must not go on the network.
    static QString pcId();
};
