// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QString>
#include <QVector>

// The one key under which a machine is known from session to session: the run
// history files its runs under it, and whatever else follows a machine over
// time (the lab link, what is learned of its ramp rates) uses the same key.
//
// A machine's serial number alone is not enough: cheap machines on the shared
// USB id may carry the same serial number (twins) or none. So the history keeps
// a small map from each key to what identified its machine when last seen: the
// serial number, the name the machine holds and where it was attached (its HID
// path). A machine attached in this session (a seat) is mapped back to a key by
// its serial number, then its name, then its attachment:
//
//   - a serial number that no other machine here shares and that has at most
//     one key in the map decides at once: that key, or a new one;
//   - otherwise the machine's name is awaited, and the key is the one of this
//     serial number that holds that name (of several, the one attached where
//     this machine is); then one attached where this machine is; then the only
//     key left of this serial number, when no other machine here can claim it
//     (a machine renamed while Cyclora was closed); else a new key.
//
// A key once given stays the seat's for the session; renaming the machine
// renames its entry, so that it is found under its new name next time. Twins
// that hold the same name cannot be told apart by it and are asked to be named
// apart (sharesNameWithTwin()).
//
// A new key is the serial number, or for a second machine with that serial
// number (or a machine with none) the serial number with "#2", "#3", ...
// appended. Keys written by earlier versions ("serial@path") are kept as they are.
class MachineKeys
{
public:
    // A machine as the map remembers it.
    struct Entry
    {
        QString key;
        QString serialNumber;
        QString name;
        QString attachment;

        bool operator==(const Entry &other) const;
    };
    // A machine attached in this session, as attach() numbers it.
    using Seat = int;

    static constexpr char kTwinMark[] = "#";
    // How long a machine whose key waits for its name is waited for; it is then
    // mapped without it.
    static constexpr qint64 kNameWaitSeconds = 10;

    explicit MachineKeys(const QVector<Entry> &known = {});

    // Adds entries of the map that are not known yet by their key (a history
    // file that could be opened only later in the session).
    void addKnown(const QVector<Entry> &known);
    // A machine found on the bus, before its name is known.
    Seat attach(const QString &serialNumber, const QString &attachment);
    // The name the machine reports (an empty name is a name too). A machine
    // with a key carries its entry's name along: renaming keeps the key.
    void setName(Seat seat, const QString &name);
    // The seat's key, decided at the first call that can decide it; empty while
    // the machine's name is awaited. `withoutName` decides without it, for a
    // machine that has not told its name in good time.
    QString key(Seat seat, bool withoutName = false);
    // Whether another machine attached in this session has the same serial
    // number and holds the same name, so that the name cannot tell them apart.
    bool sharesNameWithTwin(Seat seat) const;

    QVector<Entry> entries() const { return m_entries; }
    // The entries made or changed since last taken, for the history file.
    QVector<Entry> takeChanged();

private:
    struct SeatState
    {
        QString serialNumber;
        QString attachment;
        QString name;
        bool nameKnown = false;
        QString key;
    };

    bool isHeld(const QString &key) const;
    int entryIndex(const QString &key) const;
    QString decide(Seat seat, bool withoutName) const;
    QString newKey(const QString &serialNumber) const;
    void markChanged(const QString &key);

    QVector<Entry> m_entries;
    QVector<SeatState> m_seats;
    QVector<QString> m_changed;
};
