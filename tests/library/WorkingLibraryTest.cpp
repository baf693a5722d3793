// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "support/LibraryFiles.h"
#include "support/TemporaryHome.h"

#include "library/LibraryLoader.h"
#include "library/ProgramExporter.h"
#include "library/TavroProgramModel.h"
#include "library/WorkingLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <QSemaphore>
#include <QThread>

#include <cerrno>
#include <mutex>
#include <thread>

namespace {

const QByteArray kTwoProtocols = "---\n"
                                 "program library:\n"
                                 "  - program: First\n"
                                 "    lid temperature: 105\n"
                                 "    steps:\n"
                                 "      - step: 1\n"
                                 "        type: incubate\n"
                                 "        temperature: 95\n"
                                 "        time: 30\n"
                                 "  - program: Second\n"
                                 "    lid temperature: 105\n"
                                 "    steps:\n"
                                 "      - step: 1\n"
                                 "        type: incubate\n"
                                 "        temperature: 72\n"
                                 "        time: 60\n"
                                 "...\n";

constexpr int kSeveralBatches = LibraryLoader::kBatchSize * 2 + 50;

// How long a slow disk may hold a write before the test gives up on it.
constexpr int kSlowDiskMs = 10000;

// A disk that holds every write until the test lets it go, and keeps the
// names each write was given and the thread it ran on.
struct SlowDisk
{
    QSemaphore started;
    QSemaphore release;
    std::mutex mutex;
    QList<QStringList> writes;
    QList<Qt::HANDLE> threads;

    // Lets the window's thread turn until the next write has begun.
    void waitForAWrite()
    {
        QTRY_VERIFY_WITH_TIMEOUT(started.available() > 0, WorkingLibrary::kSaveDelayMs * 4);
        started.acquire();
    }

    WorkingLibrary::FileWriter writer()
    {
        return [this](const QString &path, const std::vector<TavroProgram> &programs, QString *error) {
            QStringList names;
            for (const TavroProgram &program : programs)
                names << program.name();
            {
                std::lock_guard<std::mutex> lock(mutex);
                writes << names;
                threads << QThread::currentThreadId();
            }
            started.release();
            release.tryAcquire(1, kSlowDiskMs);
            return ProgramExporter::exportProgramsToFile(path, programs, error);
        };
    }
};

} // namespace

class WorkingLibraryTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void missingFileIsAnEmptyLibrary();
    void goodFileLoadsAndIsNotWrittenBack();
    void libraryLargerThanAnImportIsRead();
    void fileThatCannotBeReadIsLeftAlone_data();
    void fileThatCannotBeReadIsLeftAlone();
    void unparsableFileIsKeptAside();
    void changesAreWrittenWithinTheDelayOnceABurst();
    void failedWritesAreToldOncePerStreak();
    void unsavedLibraryIsWrittenAsideAndToldOnce();
    void largeFileIsReadInTheBackground_data();
    void largeFileIsReadInTheBackground();
    void writeDuringALoadWaitsForTheWholeLibrary();
    void changeDuringALoadIsWrittenAfterIt();
    void changesAreWrittenOffTheWindowsThreadFromACopy();
    void closeWaitsForTheWriteGoingOn();
    void duplicateNamesAreNumberedAndCounted();

private:
    QString folder() const { return m_home->path() + QStringLiteral("/Cyclora"); }
    QString file() const { return folder() + QStringLiteral("/Current Library.plf"); }

    QScopedPointer<TemporaryHome> m_home;
};

void WorkingLibraryTest::init()
{
    // A fresh home holds no library and no settings: nothing told, nothing kept.
    m_home.reset(new TemporaryHome);
    QVERIFY(m_home->isValid());
}

void WorkingLibraryTest::cleanup()
{
    m_home.reset();
}

void WorkingLibraryTest::missingFileIsAnEmptyLibrary()
{
    TavroProgramModel model;
    WorkingLibrary library(model, folder());
    const WorkingLibrary::LoadReport report = library.load();
    QVERIFY(report.readable);
    QCOMPARE(model.count(), 0);
    QCOMPARE(library.savePath(), file());

    // The first write makes the folder.
    QVERIFY(library.save());
    QVERIFY(readAll(file()).contains("program library:"));
}

void WorkingLibraryTest::goodFileLoadsAndIsNotWrittenBack()
{
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(writeAll(file(), kTwoProtocols));
    TavroProgramModel model;
    WorkingLibrary library(model, folder());
    library.setSavingOnChange(true);
    const WorkingLibrary::LoadReport report = library.load();
    QVERIFY(report.readable);
    QVERIFY(report.unsavedFiles.isEmpty());
    QCOMPARE(namesIn(model), QStringList({QStringLiteral("First"), QStringLiteral("Second")}));
    // Reading is not a change.
    QVERIFY(!library.hasPendingSave());
}

void WorkingLibraryTest::libraryLargerThanAnImportIsRead()
{
    // The program writes a library of a few hundred thousand protocols past
    // what an import takes; at the next start it must still be the library.
    QVERIFY(QDir().mkpath(folder()));
    QByteArray text = kTwoProtocols;
    text += '#';
    text += QByteArray(int(ProgramExporter::kMaxLibraryFileBytes), ' ');
    text += '\n';
    QVERIFY(writeAll(file(), text));
    TavroProgramModel model;
    WorkingLibrary library(model, folder());
    const WorkingLibrary::LoadReport report = library.load();
    QVERIFY2(report.readable, qPrintable(report.readerError));
    QCOMPARE(namesIn(model), QStringList({QStringLiteral("First"), QStringLiteral("Second")}));
}

void WorkingLibraryTest::fileThatCannotBeReadIsLeftAlone_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::addRow("input/output error on read") << QStringLiteral("eio") << QString::fromLocal8Bit(strerror(EIO));
    QTest::addRow("a folder where the file belongs")
        << QStringLiteral("folder") << QString::fromLocal8Bit(strerror(EISDIR));
    QTest::addRow("permission taken away") << QStringLiteral("eacces") << QString::fromLocal8Bit(strerror(EACCES));
    QTest::addRow("home folder not mounted yet") << QStringLiteral("nohome") << QStringLiteral("is not there");
}

void WorkingLibraryTest::fileThatCannotBeReadIsLeftAlone()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    QVERIFY(QDir().mkpath(folder()));
    TavroProgramModel model;
    WorkingLibrary library(model, folder());
    if (fault == QLatin1String("eio")) {
        // Reading the process's own memory from its start fails with EIO, as a
        // failing disk does.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), file()));
    } else if (fault == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(file()));
        QVERIFY(writeAll(file() + QStringLiteral("/inside"), kTwoProtocols));
    } else if (fault == QLatin1String("eacces")) {
        // Tests run as root, who reads any file: the refusal comes from the reader.
        QVERIFY(writeAll(file(), kTwoProtocols));
        library.setFileReader([](const QString &) { return WorkingLibrary::FileRead{QByteArray(), EACCES}; });
    } else {
        qputenv("HOME", (m_home->path() + QStringLiteral("/not mounted")).toLocal8Bit());
    }
    const QFileInfo before(file());
    const QByteArray bytesBefore = fault == QLatin1String("eacces") ? readAll(file()) : QByteArray();

    const WorkingLibrary::LoadReport report = library.load();
    QVERIFY(!report.readable);
    QVERIFY(!report.parseFailed);
    QVERIFY2(report.readerError.contains(reason), qPrintable(report.readerError));
    QVERIFY(report.keptPath.isEmpty());
    QCOMPARE(model.count(), 0);

    // The session's library goes beside the file, never over it.
    QVERIFY(library.savePath() != file());
    QVERIFY(library.savePath().startsWith(file() + QStringLiteral(".recovered-")));
    model.appendProgram(namedProgram("Made Today"), false);
    QVERIFY(library.save());
    QCOMPARE(namesInFile(library.savePath()), QStringList({QStringLiteral("Made Today")}));
    const QFileInfo after(file());
    QCOMPARE(after.exists(), before.exists());
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.isDir(), before.isDir());
    if (fault == QLatin1String("eacces"))
        QCOMPARE(readAll(file()), bytesBefore);
    if (fault == QLatin1String("folder"))
        QCOMPARE(readAll(file() + QStringLiteral("/inside")), kTwoProtocols);
}

void WorkingLibraryTest::unparsableFileIsKeptAside()
{
    QVERIFY(QDir().mkpath(folder()));
    const QByteArray broken = kTwoProtocols.left(kTwoProtocols.indexOf("  - program: Second")) +
                              "  - program: No Steps\n    lid temperature: 105\n";
    QVERIFY(writeAll(file(), broken));
    TavroProgramModel model;
    WorkingLibrary library(model, folder());
    const WorkingLibrary::LoadReport report = library.load();
    QVERIFY(!report.readable);
    QVERIFY(report.parseFailed);
    QVERIFY2(report.readerError.contains(QStringLiteral("key not found: steps")), qPrintable(report.readerError));
    QCOMPARE(namesIn(model), QStringList({QStringLiteral("First")}));
    QVERIFY(report.keptPath.startsWith(file() + QStringLiteral(".unreadable-")));
    QCOMPARE(readAll(report.keptPath), broken);
    // The file itself is written again with what could be read.
    QCOMPARE(library.savePath(), file());
}

void WorkingLibraryTest::changesAreWrittenWithinTheDelayOnceABurst()
{
    TavroProgramModel model;
    WorkingLibrary library(model, folder());
    library.load();
    library.setSavingOnChange(true);
    QSignalSpy saved(&library, &WorkingLibrary::saved);

    // Added, renamed, removed: one burst, one write.
    model.appendProgram(namedProgram("One"), false);
    model.appendProgram(namedProgram("Two"), false);
    model.setData(model.index(0, TavroProgramModel::NameColumn), QStringLiteral("Renamed"));
    model.removeProgramAt(1);
    QVERIFY(library.hasPendingSave());
    QVERIFY(saved.wait(WorkingLibrary::kSaveDelayMs * 4));
    QCOMPARE(saved.count(), 1);
    QCOMPARE(namesInFile(file()), QStringList({QStringLiteral("Renamed")}));
    QVERIFY(!library.hasPendingSave());

    // A change after the write is written again; a flush writes it at once.
    model.appendProgram(namedProgram("Three"), false);
    library.flush();
    QCOMPARE(saved.count(), 2);
    QCOMPARE(namesInFile(file()), QStringList({QStringLiteral("Renamed"), QStringLiteral("Three")}));

    // Nothing is written while saving on change is off.
    library.setSavingOnChange(false);
    model.appendProgram(namedProgram("Four"), false);
    QVERIFY(!library.hasPendingSave());
}

void WorkingLibraryTest::failedWritesAreToldOncePerStreak()
{
    // A file where the library folder belongs: nothing can be written inside it.
    QVERIFY(writeAll(folder(), "not a folder"));
    TavroProgramModel model;
    WorkingLibrary library(model, folder());
    library.setSavingOnChange(true);
    QSignalSpy failed(&library, &WorkingLibrary::saveFailed);
    QSignalSpy saved(&library, &WorkingLibrary::saved);

    model.appendProgram(namedProgram("One"), false);
    library.flush();
    model.appendProgram(namedProgram("Two"), false);
    library.flush();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toString(), file());
    QVERIFY(!failed.first().at(1).toString().isEmpty());

    // The disk is back: the next change is written, and a later failure is told again.
    QVERIFY(QFile::remove(folder()));
    model.appendProgram(namedProgram("Three"), false);
    library.flush();
    QCOMPARE(saved.count(), 1);
    QCOMPARE(namesInFile(file()).size(), 3);
    QVERIFY(QDir(folder()).removeRecursively());
    QVERIFY(writeAll(folder(), "not a folder"));
    model.appendProgram(namedProgram("Four"), false);
    library.flush();
    QCOMPARE(failed.count(), 2);
}

void WorkingLibraryTest::unsavedLibraryIsWrittenAsideAndToldOnce()
{
    QString aside;
    {
        TavroProgramModel model;
        WorkingLibrary library(model, folder());
        library.load();
        model.appendProgram(namedProgram("Unsaved"), false);
        QVERIFY(QDir().mkpath(folder()));
        aside = library.saveAside();
        QVERIFY(aside.startsWith(file() + QStringLiteral(".unsaved-")));
        QCOMPARE(namesInFile(aside), QStringList({QStringLiteral("Unsaved")}));
    }
    for (int start = 0; start < 2; ++start) {
        TavroProgramModel model;
        WorkingLibrary library(model, folder());
        const WorkingLibrary::LoadReport report = library.load();
        QCOMPARE(report.unsavedFiles, start == 0 ? QStringList({aside}) : QStringList());
        QVERIFY(QFile::exists(aside));
    }
}

void WorkingLibraryTest::largeFileIsReadInTheBackground_data()
{
    QTest::addColumn<QByteArray>("text");
    const QByteArray good = libraryOf(kSeveralBatches);
    QTest::addRow("good") << good;
    QTest::addRow("broken after several batches")
        << good.left(good.size() - 4) + "  - program: No Steps\n    lid temperature: 105\n";
}

void WorkingLibraryTest::largeFileIsReadInTheBackground()
{
    QFETCH(QByteArray, text);
    QVERIFY(writeAll(file(), text));
    // The same file read in one go, as a small one is.
    TavroProgramModel inOneGo;
    QString error;
    const bool readable = ProgramExporter::importLibraryText(text, inOneGo, &error);

    TavroProgramModel model;
    WorkingLibrary library(model, folder());
    library.setBackgroundReadBytes(0);
    WorkingLibrary::LoadReport report;
    int finished = 0;
    connect(&library, &WorkingLibrary::loadFinished, this, [&](const WorkingLibrary::LoadReport &told) {
        report = told;
        ++finished;
    });
    library.startLoad();
    QVERIFY(library.isLoading());
    QTRY_VERIFY_WITH_TIMEOUT(!library.isLoading(), 20000);
    QCOMPARE(finished, 1);

    QCOMPARE(report.readable, readable);
    QCOMPARE(report.parseFailed, !readable);
    QCOMPARE(report.readerError, error);
    QCOMPARE(namesIn(model), namesIn(inOneGo));
    if (!readable) {
        QVERIFY(report.keptPath.startsWith(file() + QStringLiteral(".unreadable-")));
        QCOMPARE(readAll(report.keptPath), text);
    }
}

void WorkingLibraryTest::writeDuringALoadWaitsForTheWholeLibrary()
{
    QVERIFY(writeAll(file(), libraryOf(kSeveralBatches)));
    TavroProgramModel model;
    WorkingLibrary library(model, folder());
    library.setBackgroundReadBytes(0);
    library.setSavingOnChange(true);
    library.startLoad();
    QVERIFY(library.isLoading());
    QVERIFY(model.count() < kSeveralBatches);

    // As a close in the middle of the start does.
    QVERIFY(library.save());
    QVERIFY(!library.isLoading());
    QCOMPARE(model.count(), kSeveralBatches);
    QCOMPARE(namesInFile(file()), namesIn(model));
}

void WorkingLibraryTest::changeDuringALoadIsWrittenAfterIt()
{
    QVERIFY(writeAll(file(), libraryOf(kSeveralBatches)));
    TavroProgramModel model;
    WorkingLibrary library(model, folder());
    library.setBackgroundReadBytes(0);
    library.setSavingOnChange(true);
    QSignalSpy saved(&library, &WorkingLibrary::saved);
    library.startLoad();

    // Rows that come in from the file are not a change; none is written
    // while the reading goes on.
    // One batch comes in per turn of the event loop.
    QElapsedTimer waited;
    waited.start();
    while (model.count() == 0 && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QVERIFY(model.count() > 0);
    QVERIFY(library.isLoading());
    QVERIFY(!library.hasPendingSave());
    model.appendProgram(namedProgram("Mine"), false);
    QVERIFY(!library.hasPendingSave());
    QTRY_VERIFY_WITH_TIMEOUT(!library.isLoading(), 20000);
    QCOMPARE(saved.count(), 0);

    // The user's change is written once the file is in.
    QVERIFY(library.hasPendingSave());
    library.flush();
    QCOMPARE(saved.count(), 1);
    const QStringList written = namesInFile(file());
    QCOMPARE(written.size(), kSeveralBatches + 1);
    QVERIFY(written.contains(QStringLiteral("Mine")));
}

void WorkingLibraryTest::changesAreWrittenOffTheWindowsThreadFromACopy()
{
    TavroProgramModel model;
    WorkingLibrary library(model, folder());
    library.load();
    library.setSavingOnChange(true);
    SlowDisk disk;
    library.setFileWriter(disk.writer());
    QSignalSpy saved(&library, &WorkingLibrary::saved);

    model.appendProgram(namedProgram("One"), false);
    disk.waitForAWrite();
    // The write holds the disk, not the window: the window's thread is here,
    // and the library changes under it.
    QVERIFY(disk.threads.constFirst() != QThread::currentThreadId());
    QVERIFY(library.isWriting());
    model.appendProgram(namedProgram("Two"), false);
    model.setData(model.index(0, TavroProgramModel::NameColumn), QStringLiteral("Renamed"));
    QVERIFY(library.hasPendingSave());
    // The delay passes while the first write still goes on; the next waits for it.
    QTest::qWait(WorkingLibrary::kSaveDelayMs * 2);
    QCOMPARE(disk.writes.size(), 1);

    disk.release.release();
    disk.waitForAWrite();
    disk.release.release();
    QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 2, kSlowDiskMs);
    QVERIFY(!library.hasPendingSave());
    // The first write wrote the library as it was when it began.
    QCOMPARE(disk.writes.at(0), QStringList({QStringLiteral("One")}));
    QCOMPARE(disk.writes.at(1), QStringList({QStringLiteral("Renamed"), QStringLiteral("Two")}));
    QCOMPARE(namesInFile(file()), QStringList({QStringLiteral("Renamed"), QStringLiteral("Two")}));
}

void WorkingLibraryTest::closeWaitsForTheWriteGoingOn()
{
    TavroProgramModel model;
    WorkingLibrary library(model, folder());
    library.load();
    library.setSavingOnChange(true);
    SlowDisk disk;
    library.setFileWriter(disk.writer());
    QSignalSpy saved(&library, &WorkingLibrary::saved);

    model.appendProgram(namedProgram("One"), false);
    disk.waitForAWrite();
    model.appendProgram(namedProgram("Two"), false);

    // The close's write comes after the one going on, never beside it, and
    // holds every change; the disk lets both go.
    disk.release.release(2);
    QString error;
    QVERIFY2(library.save(&error), qPrintable(error));
    QVERIFY(!library.isWriting());
    QCOMPARE(disk.writes.size(), 2);
    QCOMPARE(disk.writes.at(1), QStringList({QStringLiteral("One"), QStringLiteral("Two")}));
    QCOMPARE(namesInFile(file()), QStringList({QStringLiteral("One"), QStringLiteral("Two")}));
    // The background write's own end is not told after the close's.
    QCoreApplication::processEvents();
    QCOMPARE(saved.count(), 0);
    QVERIFY(!library.hasPendingSave());
}

void WorkingLibraryTest::duplicateNamesAreNumberedAndCounted()
{
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(writeAll(file(), "program library:\n"
                             "  - {program: Mix, lid temperature: 1, steps: []}\n"
                             "  - {program: Other, lid temperature: 1, steps: []}\n"
                             "  - {program: Mix, lid temperature: 2, steps: []}\n"
                             "  - {program: Mix, lid temperature: 3, steps: []}\n"));
    TavroProgramModel model;
    WorkingLibrary library(model, folder());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Duplicate protocol name")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Duplicate protocol name")));
    const WorkingLibrary::LoadReport report = library.load();
    QVERIFY(report.readable);
    QCOMPARE(namesIn(model), QStringList({QStringLiteral("Mix"), QStringLiteral("Other"), QStringLiteral("Mix (2)"),
                                          QStringLiteral("Mix (3)")}));
    QCOMPARE(report.protocolsRenamed, 2);

    // A library whose names are its own reports none.
    TavroProgramModel again;
    WorkingLibrary written(again, folder());
    QVERIFY(library.save());
    QCOMPARE(written.load().protocolsRenamed, 0);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("CycloraTests"));
    app.setApplicationName(QStringLiteral("WorkingLibraryTest"));
    WorkingLibraryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WorkingLibraryTest.moc"
