// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "sim/SimRuntimePaths.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Where the daemon and the hidapi stand-in meet: which folders they trust, and
// how machine sockets are named.
class SimRuntimePathsTest : public QObject
{
    Q_OBJECT

private slots:
    void folderIsTrustedOnlyWhenOwnAndPrivate_data();
    void folderIsTrustedOnlyWhenOwnAndPrivate();
    void madeFolderIsOwnerOnly();
    void socketNamesGiveSerialNumbers_data();
    void socketNamesGiveSerialNumbers();
};

namespace {

// Each enumerator is one way to prepare the candidate folder. OthersMayRead through StickyLikeTmp
// must stay consecutive and in this order, because the test indexes a table of modes by their
// distance from OthersMayRead.
enum class Setup
{
    Private,
    OthersMayRead,
    OthersMayWrite,
    GroupMayWrite,
    StickyLikeTmp,
    LinkToOwnFolder,
    File,
    OtherOwner,
};

} // namespace

// Registers Setup with Qt's meta-type system so it can be used as a data column and read with
// QFETCH.
Q_DECLARE_METATYPE(Setup)

void SimRuntimePathsTest::folderIsTrustedOnlyWhenOwnAndPrivate_data()
{
    // An empty refusal means the folder is accepted; otherwise the exact reason text is expected.
    // Others may read the folder, but neither group nor others may write to it.
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("refusal");
    QTest::addRow("own, owner only") << Setup::Private << QString();
    QTest::addRow("own, others may read") << Setup::OthersMayRead << QString();
    QTest::addRow("others may write") << Setup::OthersMayWrite << "others can write to it (mode 0777)";
    QTest::addRow("group may write") << Setup::GroupMayWrite << "others can write to it (mode 0770)";
    QTest::addRow("sticky and writable by all, as /tmp")
        << Setup::StickyLikeTmp << "others can write to it (mode 1777)";
    // A link is refused even though its target is a private folder of one's own.
    QTest::addRow("symbolic link to a folder of one's own") << Setup::LinkToOwnFolder << "it is a symbolic link";
    QTest::addRow("a file") << Setup::File << "it is not a folder";
    // The uid 65534 matches the chown below, and the expected text names the effective user.
    QTest::addRow("another user's") << Setup::OtherOwner
                                    << QStringLiteral("it belongs to user 65534, not to user %1").arg(::geteuid());
}

void SimRuntimePathsTest::folderIsTrustedOnlyWhenOwnAndPrivate()
{
    QFETCH(Setup, setup);
    QFETCH(QString, refusal);
    // Each row works inside a fresh temporary folder, and the candidate is always called "runtime"
    // in it.
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    const QByteArray folder = QFile::encodeName(parent.filePath("runtime"));
    const QByteArray target = QFile::encodeName(parent.filePath("target"));

    switch (setup) {
    case Setup::Private:
        QCOMPARE(::mkdir(folder, 0700), 0);
        break;
    case Setup::OthersMayRead:
    case Setup::OthersMayWrite:
    case Setup::GroupMayWrite:
    case Setup::StickyLikeTmp: {
        // Indexing by distance: GroupMayWrite is 3 − 1 = 2, which picks 0770. The folder is made
        // with 0700 and then set by chmod, because mkdir's mode is reduced by the umask and could
        // lose the group, other or sticky bits.
        const mode_t modes[] = {0755, 0777, 0770, 01777};
        const mode_t mode = modes[int(setup) - int(Setup::OthersMayRead)];
        QCOMPARE(::mkdir(folder, 0700), 0);
        QCOMPARE(::chmod(folder, mode), 0);
        break;
    }
    case Setup::LinkToOwnFolder:
        QCOMPARE(::mkdir(target, 0700), 0);
        QCOMPARE(::symlink(target, folder), 0);
        break;
    case Setup::File: {
        // Opening for writing creates an empty file at the path where the folder would be.
        QFile file(QFile::decodeName(folder));
        QVERIFY(file.open(QIODevice::WriteOnly));
        break;
    }
    case Setup::OtherOwner:
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        QCOMPARE(::mkdir(folder, 0700), 0);
        QCOMPARE(::chown(folder, 65534, 65534), 0);
        break;
    }

    // Whatever refusal says about an existing path, makeFolder must answer the same for that path.
    QCOMPARE(QString::fromStdString(SimRuntimePaths::refusal(folder.toStdString())), refusal);
    // The daemon finds the folder there and takes it only on the same terms.
    QCOMPARE(QString::fromStdString(SimRuntimePaths::makeFolder(folder.toStdString())), refusal);
}

void SimRuntimePathsTest::madeFolderIsOwnerOnly()
{
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    // The parent "made" does not exist yet, so makeFolder has to create it as well; an empty
    // result means success.
    const std::string folder = parent.filePath("made/cyclora-sim").toStdString();
    QCOMPARE(QString::fromStdString(SimRuntimePaths::makeFolder(folder)), QString());
    struct stat status
    {
    };
    // lstat does not follow links, so the check sees a real folder with mode bits exactly 0700,
    // owned by the effective user.
    QCOMPARE(::lstat(folder.c_str(), &status), 0);
    QVERIFY(S_ISDIR(status.st_mode));
    QCOMPARE(status.st_mode & 0777, mode_t(0700));
    QCOMPARE(status.st_uid, ::geteuid());
    // A second call on the folder that now exists also succeeds.
    QCOMPARE(QString::fromStdString(SimRuntimePaths::makeFolder(folder)), QString());

    const std::string missing = parent.filePath("nothing").toStdString();
    // A path that does not exist is refused with a reason that starts "it cannot be examined: ".
    QVERIFY(QString::fromStdString(SimRuntimePaths::refusal(missing)).startsWith("it cannot be examined: "));
}

void SimRuntimePathsTest::socketNamesGiveSerialNumbers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("machine");
    QTest::addColumn<QString>("serialNumber");
    // A plain serial number is taken as a machine socket. socketName builds names for shared or
    // empty serials, and the parser gets the serial back from them. An '@' must be followed by a
    // number, and names that start with a dot or hold a blank are refused.
    QTest::addRow("serial number") << "SIM-0001" << true << "SIM-0001";
    QTest::addRow("shared serial number")
        << QString::fromStdString(SimRuntimePaths::socketName("SAME", 2)) << true << "SAME";
    QTest::addRow("no serial number") << QString::fromStdString(SimRuntimePaths::socketName("", 3)) << true << "";
    QTest::addRow("number missing") << "SAME@" << false << "";
    QTest::addRow("number that is not one") << "SAME@x" << false << "";
    QTest::addRow("hidden file") << ".SIM" << false << "";
    QTest::addRow("name with a blank") << "SIM 1" << false << "";
}

void SimRuntimePathsTest::socketNamesGiveSerialNumbers()
{
    QFETCH(QString, name);
    QFETCH(bool, machine);
    QFETCH(QString, serialNumber);
    std::string serial;
    // The serial is compared only when the name is accepted as a machine.
    QCOMPARE(SimRuntimePaths::serialNumberOfSocket(name.toStdString(), serial), machine);
    if (machine)
        QCOMPARE(QString::fromStdString(serial), serialNumber);
}

QTEST_GUILESS_MAIN(SimRuntimePathsTest)
#include "SimRuntimePathsTest.moc"
