// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "lab/LabBrokerSettings.h"

#include <QString>

// What the user's settings keep for the lab link: whether it is on, the
// broker and the login name, and the PC's label. Never the password, which
// only the desktop's secret store keeps.
class LabLinkSettings
{
public:
    static constexpr char kGroup[] = "LabLink";
    // The secret store's service under which the broker passwords are kept.
    static constexpr char kSecretService[] = "Cyclora lab link";

    bool enabled = false;
    // Its password is left empty here.
    LabBrokerSettings broker;
    // The PC's label in the lab; the host name when empty.
    QString pcName;

    static LabLinkSettings load();
    void save() const;

    // The name the password of this login is kept under in the secret store:
    // "user@host:port"; empty without a user name, when there is no password to keep.
    QString passwordKey() const;

    // The PC's identifier to the lab: a random UUID made at the first call and
    // kept in the settings from then on. Never the system's machine id, which
    // must not go on the network.
    static QString pcId();
};
