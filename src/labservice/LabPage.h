// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QByteArray>

// The lab page served at "/": one card per machine, grouped by PC, kept live
// by the server's event stream. The page is fixed text: every name and value
// from the wire reaches it only as data and is put on screen as text, never as
// markup.
class LabPage
{
public:
    static QByteArray html();
};
