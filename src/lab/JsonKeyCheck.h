// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QByteArray>

// Whether a message from the broker may be handed to Qt's JSON parser. Qt
// 5.15's parser keeps the last value of a key given twice in one object and
// leaks the one it overwrites; a message whose first value is a large array
// leaks all of it, so anyone who may publish on the broker could wear the lab
// service's memory down. No message of the lab's contract gives a key twice,
// so such a message is refused before Qt sees it.
class JsonKeyCheck
{
public:
    // True for well-formed JSON in which no object gives a key twice.
    static bool keysAreUnique(const QByteArray &json);
};
