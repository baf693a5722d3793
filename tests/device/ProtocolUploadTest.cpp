// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The upload handshake against a simulated machine, with the user's answers
// scripted: each case is one upload from the machine choice to the machine's
// word on the protocol.

#include "device/ProtocolUpload.h"
#include "device/TavroConnection.h"
#include "device/TavroConnectionModel.h"
#include "sim/SimulatedBus.h"

#include <QtTest>

#include <functional>

Q_DECLARE_METATYPE(ProtocolUpload::Outcome)

namespace {

const QString kSerial = QStringLiteral("SIM-A");

// The user at the window: answers the machine choice from a script and notes
// what the upload told them. A choice is "machine", "cancel", or "machine,
// unplugged on the way" (the cable comes out between the choice and the upload).
class ScriptedDialogs : public ProtocolUpload::Dialogs
{
public:
    TavroConnection *connection = nullptr;
    QStringList choices;
    QStringList told;
    std::function<void()> unplugCable;
    // What the user does after reading that the machine is unplugged.
    std::function<void()> afterUnpluggedTold;

    TavroConnection *chooseMachine() override
    {
        if (choices.isEmpty())
            return nullptr;
        const QString choice = choices.takeFirst();
        if (choice == QLatin1String("cancel"))
            return nullptr;
        if (choice.endsWith(QLatin1String("unplugged on the way")))
            unplugCable();
        return connection;
    }

    void tell(ProtocolUpload::Problem problem, const QString &reason) override
    {
        switch (problem) {
        case ProtocolUpload::Problem::Unplugged:
            told << QStringLiteral("unplugged");
            if (afterUnpluggedTold)
                afterUnpluggedTold();
            return;
        case ProtocolUpload::Problem::UnsupportedFirmware:
            told << QStringLiteral("unsupported firmware");
            return;
        case ProtocolUpload::Problem::NotTaken:
            told << QStringLiteral("not taken: ") + reason;
            return;
        }
    }
};

TavroProgram namedProgram(const char *name)
{
    TavroProgram program = TavroProgram::defaultProgram();
    program.setName(QLatin1String(name));
    return program;
}

} // namespace

class ProtocolUploadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void handshake_data();
    void handshake();
    void eachFailureIsToldOnce();
};

void ProtocolUploadTest::initTestCase()
{
    qRegisterMetaType<PCRState>();
    qRegisterMetaType<MachineSettings>();
    qRegisterMetaType<TavroProgram>();
}

void ProtocolUploadTest::handshake_data()
{
    QTest::addColumn<int>("firmwareMinor");
    QTest::addColumn<bool>("startsUnplugged");
    QTest::addColumn<bool>("refusesUploads");
    QTest::addColumn<QStringList>("choices");
    // What happens to the machine once the upload has returned: "" or "unplugged".
    QTest::addColumn<QString>("afterUpload");
    QTest::addColumn<ProtocolUpload::Outcome>("outcome");
    QTest::addColumn<QStringList>("told");
    // The protocol the machine holds at the end, and the one the connection shows.
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("confirmed");
    // Whether the machine heard the software's name and version.
    QTest::addColumn<bool>("identified");

    const QString factory = QLatin1String(SimulatedMachine::kFactoryProtocolName);
    const QString sent = QStringLiteral("Sent");
    const auto outcome = [](ProtocolUpload::Outcome value) { return value; };
    using Outcome = ProtocolUpload::Outcome;

    QTest::addRow("the choice cancelled")
        << 10 << false << false << QStringList{"cancel"} << QString() << outcome(Outcome::Cancelled) << QStringList()
        << factory << factory << false << false;
    QTest::addRow("name, version and firmware, then upload and verify")
        << 10 << false << false << QStringList{"machine"} << QString() << outcome(Outcome::Sent) << QStringList()
        << sent << sent << true << true;
    QTest::addRow("an unplugged machine is chosen again once replugged")
        << 10 << true << false << QStringList{"machine", "machine"} << QString() << outcome(Outcome::Sent)
        << QStringList{"unplugged"} << sent << sent << true << true;
    QTest::addRow("an unplugged machine, then the choice cancelled")
        << 10 << true << false << QStringList{"machine", "cancel"} << QString() << outcome(Outcome::Cancelled)
        << QStringList{"unplugged"} << factory << factory << false << false;
    QTest::addRow("unsupported firmware never gets the protocol")
        << 7 << false << false << QStringList{"machine", "machine", "cancel"} << QString()
        << outcome(Outcome::Cancelled) << QStringList{"unsupported firmware", "unsupported firmware"} << factory
        << factory << false << true;
    QTest::addRow("unplugged between the choice and the upload")
        << 10 << false << false << QStringList{"machine, unplugged on the way"} << QString()
        << outcome(Outcome::NotSent)
        << QStringList{"not taken: The protocol could not be sent to the machine: The simulated machine was unplugged"}
        << factory << factory << false << false;
    QTest::addRow("the machine keeps its own protocol")
        << 10 << false << true << QStringList{"machine"} << QString() << outcome(Outcome::Sent)
        << QStringList{QStringLiteral("not taken: The machine holds \"%1\", not the protocol sent.").arg(factory)}
        << factory << factory << false << true;
    QTest::addRow("unplugged before the machine answered")
        << 10 << false << false << QStringList{"machine"} << QStringLiteral("unplugged") << outcome(Outcome::Sent)
        << QStringList{"not taken: The machine was unplugged before it answered."} << sent << factory << false << true;
}

void ProtocolUploadTest::handshake()
{
    QFETCH(int, firmwareMinor);
    QFETCH(bool, startsUnplugged);
    QFETCH(bool, refusesUploads);
    QFETCH(QStringList, choices);
    QFETCH(QString, afterUpload);
    QFETCH(ProtocolUpload::Outcome, outcome);
    QFETCH(QStringList, told);
    QFETCH(QString, held);
    QFETCH(QString, shown);
    QFETCH(bool, confirmed);
    QFETCH(bool, identified);

    SimulatedBus bus;
    TavroConnectionModel machines(bus);
    SimulatedMachine *machine = bus.addMachine(kSerial, QStringLiteral("Bench A"), 1, quint32(firmwareMinor));
    machine->refuseUploads(refusesUploads);
    machines.update();
    TavroConnection *connection = machines.connectionAt(0);
    const auto poll = [&] {
        bus.advance(1000);
        connection->poll();
    };
    poll(); // the machine's settings, its firmware version among them
    if (startsUnplugged) {
        bus.unplug(kSerial);
        poll();
        QVERIFY(!connection->isConnected());
    }

    ScriptedDialogs dialogs;
    dialogs.connection = connection;
    dialogs.choices = choices;
    dialogs.unplugCable = [&] { bus.unplug(kSerial); };
    dialogs.afterUnpluggedTold = [&] {
        bus.plug(kSerial);
        machines.update();
        poll();
    };
    QSignalSpy confirmations(connection, &TavroConnection::uploadConfirmed);
    ProtocolUpload upload({QStringLiteral("Cyclora"), 1, 6}, dialogs);

    QCOMPARE(upload.upload(namedProgram("Sent")), outcome);
    QVERIFY(dialogs.choices.isEmpty());
    if (afterUpload == QLatin1String("unplugged"))
        bus.unplug(kSerial);
    for (int i = 0; i <= TavroConnection::kUploadCheckPolls; ++i)
        poll();
    QCoreApplication::processEvents();

    QCOMPARE(dialogs.told, told);
    machine->flushInput();
    QCOMPARE(machine->programName(), held);
    QCOMPARE(connection->program().name(), shown);
    QCOMPARE(confirmations.size(), confirmed ? 1 : 0);
    // The machine hears who talks to it before anything is uploaded, on every
    // attempt at a machine that is plugged in.
    if (identified) {
        QCOMPARE(QString::fromStdString(machine->softwareSettings().softwarename()), QStringLiteral("Cyclora"));
        QCOMPARE(machine->softwareSettings().softwaremajorversion(), 1u);
        QCOMPARE(machine->softwareSettings().softwareminorversion(), 6u);
    } else {
        QVERIFY(!machine->hasSoftwareSettings());
    }
    if (held == QLatin1String("Sent"))
        QCOMPARE(machine->messageCount(PCR_PROTOCOL), 1);
}

void ProtocolUploadTest::eachFailureIsToldOnce()
{
    // Two uploads to the same machine, both refused: each is told once, not
    // once more for every upload made before it.
    SimulatedBus bus;
    TavroConnectionModel machines(bus);
    bus.addMachine(kSerial, QStringLiteral("Bench A"))->refuseUploads(true);
    machines.update();
    TavroConnection *connection = machines.connectionAt(0);
    ScriptedDialogs dialogs;
    dialogs.connection = connection;
    ProtocolUpload upload({QStringLiteral("Cyclora"), 1, 6}, dialogs);
    for (int attempt = 0; attempt < 2; ++attempt) {
        bus.advance(1000);
        connection->poll();
        dialogs.choices = QStringList{"machine"};
        QCOMPARE(upload.upload(namedProgram("Sent")), ProtocolUpload::Outcome::Sent);
        for (int i = 0; i <= TavroConnection::kUploadCheckPolls; ++i) {
            bus.advance(1000);
            connection->poll();
        }
        QCoreApplication::processEvents();
        QCOMPARE(dialogs.told.size(), attempt + 1);
    }
}

QTEST_GUILESS_MAIN(ProtocolUploadTest)
#include "ProtocolUploadTest.moc"
