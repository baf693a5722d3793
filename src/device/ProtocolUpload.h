// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/TavroProgram.h"

#include <QObject>
#include <QSet>
#include <QString>

class TavroConnection;

// The handshake that takes a protocol to a machine the user picks: the choice
// of machine, asked again while the machine chosen is unplugged; the software's
// name and version told to the machine; its firmware checked; the upload; and
// the machine's word that it holds the protocol. What the user is asked and
// told goes through Dialogs, which the main window implements with its machine
// choice and alerts, and tests with answers of their own.
class ProtocolUpload : public QObject
{
    Q_OBJECT

public:
    // What the program tells a machine about itself before each upload.
    struct Software
    {
        QString name;
        int majorVersion = 0;
        int minorVersion = 0;
    };

    // Why an upload did not go ahead, or did not take.
    enum class Problem
    {
        // The machine chosen is not attached; the choice is asked again.
        Unplugged,
        // The machine's firmware cannot run what this program sends; the choice is asked again.
        UnsupportedFirmware,
        // The frames could not be written, or the machine did not take the
        // protocol (it holds another, did not answer, or went away first).
        NotTaken,
    };

    class Dialogs
    {
    public:
        virtual ~Dialogs() = default;
        // The machine to upload to; null when the user cancels.
        virtual TavroConnection *chooseMachine() = 0;
        // Tells the user of a problem and returns once they have read it;
        // `reason` is the machine's or the USB link's word for NotTaken.
        virtual void tell(Problem problem, const QString &reason) = 0;
    };

    enum class Outcome
    {
        Cancelled,
        // The protocol went to the machine, which is now asked to show it back.
        Sent,
        // The frames could not be written to the machine chosen.
        NotSent,
    };

    // `dialogs` must outlive the upload.
    ProtocolUpload(Software software, Dialogs &dialogs, QObject *parent = nullptr);

    // Runs the handshake until the protocol has gone to a connected machine
    // whose firmware is supported, a write to it failed, or the user cancelled
    // the choice. Whether the machine took the protocol is known only at a
    // later poll; a protocol it did not take is told then, once that poll is
    // over, since no dialog may open inside a poll.
    Outcome upload(const TavroProgram &program);

private:
    void watch(TavroConnection *machine);

    Software m_software;
    Dialogs &m_dialogs;
    // Machines whose upload checks are followed; connections live until the program ends.
    QSet<TavroConnection *> m_watched;
};
