// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QObject>
#include <QString>

class TavroConnection;

// Where the main window tells the user, outside its own window, that a machine
// needs them. The desktop's notification service stands behind it in the
// program (DesktopNotifier); tests put their own in its place.
class RunNotifier : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Tells, in plain text, what happened on the machine. A notice the user
    // answers with its Show action comes back as showRequested for that machine.
    virtual void notify(TavroConnection *machine, const QString &summary, const QString &body) = 0;

signals:
    void showRequested(TavroConnection *machine);
};
