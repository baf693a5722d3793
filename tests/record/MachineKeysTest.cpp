// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// Which key a machine is known by from session to session: plug orders,
// twins that share a serial number, renames and machines that say nothing.

#include "record/MachineKeys.h"

#include <QHash>
#include <QtTest>

namespace {

// "key|serial|name|attachment"
QVector<MachineKeys::Entry> entriesOf(const QStringList &rows)
{
    QVector<MachineKeys::Entry> entries;
    for (const QString &row : rows) {
        const QStringList parts = row.split(QLatin1Char('|'));
        entries.append({parts.value(0), parts.value(1), parts.value(2), parts.value(3)});
    }
    return entries;
}

} // namespace

class MachineKeysTest : public QObject
{
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
    void renamingKeepsTheKey();
    void twinsOfOneNameAreToldSo();
};

void MachineKeysTest::keys_data()
{
    // What the map held when the session began, then what happens, in order:
    //   "a+SN@/p0"   machine a found with serial number SN, attached at /p0
    //   "a=Bench A"  machine a tells its name
    //   "a!"         machine a has not told its name in good time
    // Steps joined by "," happen at once (machines found by one scan of the
    // bus); after each step every machine's key is asked for, as each state asks.
    // The keys expected at the end, "-" for a machine still waiting.
    QTest::addColumn<QStringList>("known");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");

    const QStringList twins{QStringLiteral("SN|SN|Bench A|/p0"), QStringLiteral("SN#2|SN|Bench B|/p1")};
    QTest::addRow("a machine never seen is known by its serial number") << QStringList() << "a+SN@/p0"
                                                                        << "a:SN";
    QTest::addRow("seen again elsewhere, its serial number decides at once")
        << QStringList{QStringLiteral("SN|SN|Bench|/p0")} << "a+SN@/p5"
        << "a:SN";
    QTest::addRow("renamed while Cyclora was closed, alone with its serial number")
        << QStringList{QStringLiteral("SN|SN|Bench|/p0")} << "a+SN@/p0;a=Teaching"
        << "a:SN";
    QTest::addRow("another serial number is another machine")
        << QStringList{QStringLiteral("SN|SN|Bench|/p0")} << "a+SX@/p0;a=Bench"
        << "a:SX";
    QTest::addRow("twins plugged in as last time") << twins << "a+SN@/p0,b+SN@/p1;a=Bench A;b=Bench B"
                                                   << "a:SN;b:SN#2";
    QTest::addRow("twins plugged in the other way round") << twins << "b+SN@/p0,a+SN@/p1;b=Bench B;a=Bench A"
                                                          << "a:SN;b:SN#2";
    QTest::addRow("twins telling their names the other way round") << twins << "b+SN@/p0;a+SN@/p1;a=Bench A;b=Bench B"
                                                                   << "a:SN;b:SN#2";
    QTest::addRow("one twin alone waits for its name") << twins << "b+SN@/p0"
                                                       << "b:-";
    QTest::addRow("one twin alone, known by its name") << twins << "b+SN@/p0;b=Bench B"
                                                       << "b:SN#2";
    QTest::addRow("a twin never seen, found first, leaves its sibling's key")
        << QStringList{QStringLiteral("SN|SN|Bench A|/p0")} << "b+SN@/p0,a+SN@/p1;b=Bench B;a=Bench A"
        << "a:SN;b:SN#2";
    QTest::addRow("a twin never seen, plugged in later")
        << QStringList{QStringLiteral("SN|SN|Bench A|/p0")} << "a+SN@/p0;a=Bench A;b+SN@/p1;b=Bench B"
        << "a:SN;b:SN#2";
    QTest::addRow("a twin renamed while Cyclora was closed, where it was attached")
        << twins << "a+SN@/p0,b+SN@/p1;a=Bench A;b=Bench C"
        << "a:SN;b:SN#2";
    QTest::addRow("twins of one name, told apart by where they are attached")
        << QStringList{QStringLiteral("SN|SN|Bench|/p0"), QStringLiteral("SN#2|SN|Bench|/p1")}
        << "b+SN@/p1,a+SN@/p0;b=Bench;a=Bench"
        << "a:SN;b:SN#2";
    QTest::addRow("a machine that does not tell its name, by where it is attached") << twins << "a+SN@/p1;a!"
                                                                                    << "a:SN#2";
    QTest::addRow("machines without a serial number") << QStringList() << "a+@/p0,b+@/p1;a=Bench A;b=Bench B"
                                                      << "a:#1;b:#2";
    QTest::addRow("machines without a serial number, seen again the other way round")
        << QStringList{QStringLiteral("#1||Bench A|/p0"), QStringLiteral("#2||Bench B|/p1")}
        << "b+@/p0,a+@/p1;b=Bench B;a=Bench A"
        << "a:#1;b:#2";
    QTest::addRow("a key of an earlier version, found by the name")
        << QStringList{QStringLiteral("SN@/dev/hidraw0|SN|Bench A|/dev/hidraw0"),
                       QStringLiteral("SN@/dev/hidraw1|SN|Bench B|/dev/hidraw1")}
        << "a+SN@/dev/hidraw3;a=Bench B"
        << "a:SN@/dev/hidraw1";
}

void MachineKeysTest::keys()
{
    QFETCH(QStringList, known);
    QFETCH(QString, script);
    QFETCH(QString, expected);

    MachineKeys keys(entriesOf(known));
    QHash<QString, MachineKeys::Seat> seats;
    QStringList order;
    for (const QString &steps : script.split(QLatin1Char(';'))) {
        for (const QString &step : steps.split(QLatin1Char(','))) {
            const QString machine = step.left(1);
            const QChar what = step.at(1);
            const QString rest = step.mid(2);
            if (what == QLatin1Char('+')) {
                const int at = rest.indexOf(QLatin1Char('@'));
                seats.insert(machine, keys.attach(rest.left(at), rest.mid(at + 1)));
                order << machine;
            } else if (what == QLatin1Char('=')) {
                keys.setName(seats.value(machine), rest);
            } else if (what == QLatin1Char('!')) {
                keys.key(seats.value(machine), true);
            }
        }
        for (const QString &each : qAsConst(order))
            keys.key(seats.value(each));
    }

    order.sort();
    QStringList found;
    for (const QString &machine : qAsConst(order)) {
        const QString key = keys.key(seats.value(machine));
        found << machine + QLatin1Char(':') + (key.isEmpty() ? QStringLiteral("-") : key);
    }
    QCOMPARE(found.join(QLatin1Char(';')), expected);

    // No two machines share a key, and the map knows each machine by what it told.
    QStringList given;
    for (const QString &machine : qAsConst(order)) {
        const QString key = keys.key(seats.value(machine));
        if (key.isEmpty())
            continue;
        QVERIFY2(!given.contains(key), qPrintable(key));
        given << key;
        int entries = 0;
        for (const MachineKeys::Entry &entry : keys.entries())
            entries += entry.key == key ? 1 : 0;
        QCOMPARE(entries, 1);
    }
}

void MachineKeysTest::renamingKeepsTheKey()
{
    MachineKeys keys(entriesOf({QStringLiteral("SN|SN|Bench A|/p0"), QStringLiteral("SN#2|SN|Bench B|/p1")}));
    const MachineKeys::Seat a = keys.attach(QStringLiteral("SN"), QStringLiteral("/p0"));
    const MachineKeys::Seat b = keys.attach(QStringLiteral("SN"), QStringLiteral("/p4"));
    keys.setName(a, QStringLiteral("Bench A"));
    keys.setName(b, QStringLiteral("Bench B"));
    QCOMPARE(keys.key(a), QStringLiteral("SN"));
    QCOMPARE(keys.key(b), QStringLiteral("SN#2"));
    // What goes to the file: the entry whose attachment changed, and nothing else.
    QCOMPARE(keys.takeChanged(), entriesOf({QStringLiteral("SN#2|SN|Bench B|/p4")}));

    keys.setName(b, QStringLiteral("Gel Bench"));
    QCOMPARE(keys.key(b), QStringLiteral("SN#2"));
    QCOMPARE(keys.takeChanged(), entriesOf({QStringLiteral("SN#2|SN|Gel Bench|/p4")}));
    QVERIFY(keys.takeChanged().isEmpty());

    // The next session finds it under its new name, whichever twin comes first.
    MachineKeys next(keys.entries());
    const MachineKeys::Seat renamed = next.attach(QStringLiteral("SN"), QStringLiteral("/p0"));
    const MachineKeys::Seat other = next.attach(QStringLiteral("SN"), QStringLiteral("/p1"));
    next.setName(renamed, QStringLiteral("Gel Bench"));
    QCOMPARE(next.key(renamed), QStringLiteral("SN#2"));
    next.setName(other, QStringLiteral("Bench A"));
    QCOMPARE(next.key(other), QStringLiteral("SN"));
}

void MachineKeysTest::twinsOfOneNameAreToldSo()
{
    MachineKeys keys;
    const MachineKeys::Seat a = keys.attach(QStringLiteral("SN"), QStringLiteral("/p0"));
    const MachineKeys::Seat b = keys.attach(QStringLiteral("SN"), QStringLiteral("/p1"));
    const MachineKeys::Seat other = keys.attach(QStringLiteral("SX"), QStringLiteral("/p2"));
    keys.setName(a, QStringLiteral("Bench"));
    QVERIFY(!keys.sharesNameWithTwin(a));
    keys.setName(b, QStringLiteral("Bench"));
    keys.setName(other, QStringLiteral("Bench"));
    QVERIFY(keys.sharesNameWithTwin(a));
    QVERIFY(keys.sharesNameWithTwin(b));
    // The same name on a machine with another serial number tells them apart well enough.
    QVERIFY(!keys.sharesNameWithTwin(other));
    keys.setName(b, QStringLiteral("Bench 2"));
    QVERIFY(!keys.sharesNameWithTwin(a));
    QVERIFY(!keys.sharesNameWithTwin(b));
}

QTEST_GUILESS_MAIN(MachineKeysTest)
#include "MachineKeysTest.moc"
