// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "record/MachineKeys.h"

bool MachineKeys::Entry::operator==(const Entry &other) const
{
    return key == other.key && serialNumber == other.serialNumber && name == other.name &&
           attachment == other.attachment;
}

MachineKeys::MachineKeys(const QVector<Entry> &known)
{
    // Seats start empty; entries come from the known map only.
    addKnown(known);
}

// The first entry for a key wins: entries with an empty key, or with a key already in the map, are
// skipped, and existing entries are never updated from here.
void MachineKeys::addKnown(const QVector<Entry> &known)
{
    for (const Entry &entry : known) {
        if (!entry.key.isEmpty() && entryIndex(entry.key) < 0)
            m_entries.append(entry);
    }
}

// Seats are only appended, so the returned number is the seat's index and stays valid for the
// session.
MachineKeys::Seat MachineKeys::attach(const QString &serialNumber, const QString &attachment)
{
    SeatState seat;
    seat.serialNumber = serialNumber;
    seat.attachment = attachment;
    m_seats.append(seat);
    return m_seats.size() - 1;
}

// An out-of-range seat is ignored.
void MachineKeys::setName(Seat seat, const QString &name)
{
    if (seat < 0 || seat >= m_seats.size())
        return;
    SeatState &state = m_seats[seat];
    state.name = name;
    state.nameKnown = true;
    // Before the key is decided state.key is empty, entryIndex gives -1, and the name waits in the
    // seat state for key() to carry it into the entry.
    const int index = entryIndex(state.key);
    if (index >= 0 && m_entries.at(index).name != name) {
        m_entries[index].name = name;
        markChanged(state.key);
    }
}

// Once decided, the key is returned from the seat without deciding again, so later renames or new
// twins never move it.
QString MachineKeys::key(Seat seat, bool withoutName)
{
    if (seat < 0 || seat >= m_seats.size())
        return QString();
    if (!m_seats.at(seat).key.isEmpty())
        return m_seats.at(seat).key;
    // An empty result means the decision waits for the seat's name; nothing is stored, so a later
    // call decides again.
    QString decided = decide(seat, withoutName);
    if (decided.isEmpty())
        return decided;

    SeatState &state = m_seats[seat];
    state.key = decided;
    const int index = entryIndex(decided);
    if (index < 0) {
        // A new entry takes the seat's name as it stands, which is empty when the key was decided
        // before the name arrived.
        m_entries.append(Entry{decided, state.serialNumber, state.name, state.attachment});
    } else {
        Entry &entry = m_entries[index];
        // A found entry is left as it is, and not marked changed, when the attachment matches and
        // the name is unknown or the same.
        if (entry.attachment == state.attachment && (!state.nameKnown || entry.name == state.name))
            return decided;
        entry.attachment = state.attachment;
        if (state.nameKnown)
            entry.name = state.name;
    }
    markChanged(decided);
    return decided;
}

QString MachineKeys::decide(Seat seat, bool withoutName) const
{
    const SeatState &me = m_seats.at(seat);
    // Twins are the other seats with the same serial number, including those whose keys are
    // already decided.
    QVector<const SeatState *> twins;
    for (int other = 0; other < m_seats.size(); ++other) {
        if (other != seat && m_seats.at(other).serialNumber == me.serialNumber)
            twins.append(&m_seats.at(other));
    }
    QVector<const Entry *> candidates;
    for (const Entry &entry : m_entries) {
        // Entries already held by a seat of this session are no candidates, so two machines never
        // get one key.
        if (entry.serialNumber == me.serialNumber && !isHeld(entry.key))
            candidates.append(&entry);
    }

    // A serial number of its own decides alone.
    if (twins.isEmpty() && candidates.size() <= 1)
        return candidates.isEmpty() ? newKey(me.serialNumber) : candidates.first()->key;
    // Several candidates or a twin need the name to tell them apart, unless the caller has stopped
    // waiting for it.
    if (!me.nameKnown && !withoutName)
        return QString();

    bool twinAwaitingName = false;
    // Only twins still without a key and with a known name can claim an entry; with
    // attachedThereOnly the twin must also sit where the entry was last attached.
    const auto claimedByNamedTwin = [&twins](const Entry &entry, bool attachedThereOnly) {
        for (const SeatState *twin : twins) {
            if (twin->key.isEmpty() && twin->nameKnown && twin->name == entry.name &&
                (!attachedThereOnly || twin->attachment == entry.attachment))
                return true;
        }
        return false;
    };
    for (const SeatState *twin : twins)
        twinAwaitingName = twinAwaitingName || (twin->key.isEmpty() && !twin->nameKnown);

    if (me.nameKnown) {
        QVector<const Entry *> named;
        for (const Entry *entry : candidates) {
            if (entry->name == me.name)
                named.append(entry);
        }
        // A name and an attachment that both match settle it at once.
        for (const Entry *entry : named) {
            if (entry->attachment == me.attachment)
                return entry->key;
        }
        // Twins of one name: an entry attached where the other one is, is the other one's.
        for (const Entry *entry : named) {
            // Example: twins both named "X", entries E1 at path p1 and E2 at p2, this seat at p3
            // and the twin at p1. E1 is claimed by the twin, so this seat takes E2.
            if (!claimedByNamedTwin(*entry, true))
                return entry->key;
        }
    }

    // The entries that no other machine here claims by its name.
    QVector<const Entry *> unclaimed;
    // Entries whose name a named, undecided twin holds are left to that twin.
    for (const Entry *entry : candidates) {
        if (!claimedByNamedTwin(*entry, false))
            unclaimed.append(entry);
    }
    // A twin that has not told its name yet may be the one an entry left holds the name of.
    if (!unclaimed.isEmpty() && twinAwaitingName && !withoutName)
        return QString();
    for (const Entry *entry : unclaimed) {
        // An empty attachment never matches, so a machine without a path cannot take an entry by
        // it.
        if (!me.attachment.isEmpty() && entry->attachment == me.attachment)
            return entry->key;
    }
    // A single unclaimed entry is taken even when its name differs, such as a machine renamed
    // while the program was closed.
    if (unclaimed.size() == 1)
        return unclaimed.first()->key;
    return newKey(me.serialNumber);
}

// Twins whose keys are already decided count as well, since only the names are compared.
bool MachineKeys::sharesNameWithTwin(Seat seat) const
{
    if (seat < 0 || seat >= m_seats.size() || !m_seats.at(seat).nameKnown)
        return false;
    const SeatState &me = m_seats.at(seat);
    for (int other = 0; other < m_seats.size(); ++other) {
        const SeatState &twin = m_seats.at(other);
        if (other != seat && twin.nameKnown && twin.serialNumber == me.serialNumber && twin.name == me.name)
            return true;
    }
    return false;
}

QVector<MachineKeys::Entry> MachineKeys::takeChanged()
{
    QVector<Entry> changed;
    // Entries are returned in the order their keys were first marked changed since the last call;
    // the list is then emptied.
    for (const QString &key : qAsConst(m_changed)) {
        const int index = entryIndex(key);
        if (index >= 0)
            changed.append(m_entries.at(index));
    }
    m_changed.clear();
    return changed;
}

bool MachineKeys::isHeld(const QString &key) const
{
    for (const SeatState &seat : m_seats) {
        // Seats without a key hold an empty key, which entryIndex never looks up.
        if (seat.key == key)
            return true;
    }
    return false;
}

int MachineKeys::entryIndex(const QString &key) const
{
    // An empty key is never in the map.
    if (key.isEmpty())
        return -1;
    for (int index = 0; index < m_entries.size(); ++index) {
        if (m_entries.at(index).key == key)
            return index;
    }
    return -1;
}

QString MachineKeys::newKey(const QString &serialNumber) const
{
    // A key is taken when it is in the map or held by a seat of this session.
    const auto taken = [this](const QString &key) { return entryIndex(key) >= 0 || isHeld(key); };
    if (!serialNumber.isEmpty() && !taken(serialNumber))
        return serialNumber;
    // Example: with "SN1" taken, the next keys tried are "SN1#2", then "SN1#3"; an empty serial
    // number starts at "#1".
    for (int number = serialNumber.isEmpty() ? 1 : 2;; ++number) {
        QString key = serialNumber + QLatin1String(kTwinMark) + QString::number(number);
        if (!taken(key))
            return key;
    }
}

void MachineKeys::markChanged(const QString &key)
{
    // Each key appears once, so a key changed twice is reported once by takeChanged.
    if (!m_changed.contains(key))
        m_changed.append(key);
}
