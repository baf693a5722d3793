// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The reading of a library file off the window's thread: the protocols come in
// batches in file order with the same content as a reading in one go, and a
// broken file stops with the same text, at the same place, with the same
// protocols kept.

#include "support/LibraryFiles.h"

#include "library/LibraryLoader.h"
#include "library/ProgramExporter.h"
#include "library/TavroProgramModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The text of the one library document of `text` without its end marker, so
// that more entries can follow.
QByteArray openEnded(const QByteArray &text)
{
    QByteArray body = text;
    body.chop(QByteArray("...\n").size());
    return body;
}

QStringList contentOf(const TavroProgramModel &model)
{
    QStringList content;
    for (int row = 0; row < model.count(); ++row)
        content << QString::fromLatin1(
            QByteArray::fromStdString(model.programAt(row).protocol().SerializePartialAsString()).toBase64());
    return content;
}

// Runs the loader to its end; the error text, empty when it read everything.
QString loadToEnd(LibraryLoader &loader, const QByteArray &text)
{
    QSignalSpy finished(&loader, &LibraryLoader::finished);
    loader.startText(text);
    if (!finished.wait(20000))
        return QStringLiteral("never finished");
    return finished.at(0).at(1).toString();
}

} // namespace

class LibraryLoaderTest : public QObject
{
    Q_OBJECT

private slots:
    void batchesKeepFileOrderAndContent();
    void errorsAreTheReadersOwn_data();
    void errorsAreTheReadersOwn();
    void startLoadAsksForNoName();
    void importAsksForTakenNames();
    void finishAppendsEverythingNow();
    void cancelKeepsWhatCameIn();
};

void LibraryLoaderTest::batchesKeepFileOrderAndContent()
{
    const int size = LibraryLoader::kBatchSize * 2 + 50;
    const QByteArray text = libraryOf(size);
    TavroProgramModel inOneGo;
    QCOMPARE(importError(text, inOneGo), QString());

    TavroProgramModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    LibraryLoader loader(model, LibraryLoader::Naming::Ask);
    QSignalSpy progressed(&loader, &LibraryLoader::progressed);
    QCOMPARE(loadToEnd(loader, text), QString());

    QVERIFY(!loader.isLoading());
    QCOMPARE(namesIn(model), namesIn(inOneGo));
    QCOMPARE(contentOf(model), contentOf(inOneGo));
    // Whole batches, one after the other, each at the end of the library.
    QCOMPARE(inserted.size(), 3);
    int next = 0;
    for (const QList<QVariant> &batch : inserted) {
        QCOMPARE(batch.at(1).toInt(), next);
        next = batch.at(2).toInt() + 1;
    }
    QCOMPARE(next, size);
    QCOMPARE(progressed.size(), 3);
    QCOMPARE(progressed.first(), (QList<QVariant>{LibraryLoader::kBatchSize, size}));
    QCOMPARE(progressed.last(), (QList<QVariant>{size, size}));
}

void LibraryLoaderTest::errorsAreTheReadersOwn_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("kept");

    // Enough good protocols before each fault that several batches are in
    // the library when the fault is met.
    const int good = LibraryLoader::kBatchSize + 30;
    const QByteArray before = openEnded(libraryOf(good));
    const int firstLine = before.count('\n') + 1;
    const auto at = [&](int line, int column, const char *message) {
        return QStringLiteral("yaml-cpp: error at line %1, column %2: %3")
            .arg(firstLine + line)
            .arg(column)
            .arg(QLatin1String(message));
    };
    QTest::addRow("steps missing") << before + "  - program: Bad\n    lid temperature: 105\n"
                                   << at(0, 5, "key not found: steps") << good;
    QTest::addRow("word for a temperature") << before + "  - program: Bad\n    lid temperature: hot\n    steps: []\n"
                                            << at(1, 22, "invalid scalar") << good;
    QTest::addRow("scalar protocol entry") << before + "  - a protocol\n" << at(0, 5, "bad dereference") << good;
    QTest::addRow("second document without library") << before + "...\n---\nsomething: else\n"
                                                     << at(2, 1, "key not found: program library") << good;
    // Where the text stops being YAML, the protocols before that place are kept.
    QTest::addRow("not YAML") << before + "  - program: [\n" << at(1, 1, "end of sequence flow not found") << good;
    QTest::addRow("stray comma") << before + "...\n---\n,\n" << at(2, 1, "unknown token") << good;
}

void LibraryLoaderTest::errorsAreTheReadersOwn()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QFETCH(int, kept);

    TavroProgramModel inOneGo;
    QCOMPARE(importError(text, inOneGo), error);
    QCOMPARE(inOneGo.count(), kept);

    TavroProgramModel model;
    LibraryLoader loader(model, LibraryLoader::Naming::Ask);
    QCOMPARE(loadToEnd(loader, text), error);
    QVERIFY(loader.failed());
    QCOMPARE(loader.errorText(), error);
    QCOMPARE(namesIn(model), namesIn(inOneGo));
    QCOMPARE(contentOf(model), contentOf(inOneGo));
}

void LibraryLoaderTest::startLoadAsksForNoName()
{
    // Two protocols of one name in the file, one of its names already in the
    // library, and a name longer than the library takes unasked.
    const QString longName = QStringLiteral("A name of twenty-eight chars");
    QByteArray text;
    for (const QString &name :
         {QStringLiteral("Protocol 1"), QStringLiteral("Protocol 2"), QStringLiteral("Protocol 2"), longName}) {
        TavroProgram program = TavroProgram::defaultProgram();
        program.setName(name);
        text += ProgramExporter::programText(program);
    }
    TavroProgram present = TavroProgram::defaultProgram();
    present.setName(QStringLiteral("Protocol 2"));
    // As the start read it before: nobody connected to be asked.
    TavroProgramModel inOneGo;
    inOneGo.appendProgram(present, false);
    QCOMPARE(importError(text, inOneGo), QString());

    TavroProgramModel model;
    model.appendProgram(present, false);
    int asked = 0;
    connect(&model, &TavroProgramModel::duplicateProgram, this, [&asked](QString &) { ++asked; });
    LibraryLoader loader(model, LibraryLoader::Naming::DoNotAsk);
    QCOMPARE(loadToEnd(loader, text), QString());

    QCOMPARE(asked, 0);
    QCOMPARE(namesIn(model), namesIn(inOneGo));
    QCOMPARE(namesIn(model).size(), 5);
    QCOMPARE(namesIn(model).removeDuplicates(), 0);
    QCOMPARE(namesIn(model).constLast(), longName);
}

void LibraryLoaderTest::importAsksForTakenNames()
{
    TavroProgramModel model;
    TavroProgram present = TavroProgram::defaultProgram();
    present.setName(QStringLiteral("Protocol 250"));
    model.appendProgram(present, false);
    QStringList asked;
    connect(&model, &TavroProgramModel::duplicateProgram, this, [&asked](QString &name) {
        asked << name;
        name = QStringLiteral("Renamed");
    });

    LibraryLoader loader(model, LibraryLoader::Naming::Ask);
    QCOMPARE(loadToEnd(loader, libraryOf(300)), QString());
    QCOMPARE(asked, QStringList{"Protocol 250"});
    QCOMPARE(model.count(), 301);
    // Asked where it stands in the file, after the protocols before it.
    QCOMPARE(model.programAt(249).name(), QStringLiteral("Protocol 249"));
    QCOMPARE(model.programAt(250).name(), QStringLiteral("Renamed"));
    QCOMPARE(model.programAt(251).name(), QStringLiteral("Protocol 251"));
}

void LibraryLoaderTest::finishAppendsEverythingNow()
{
    const QByteArray text = libraryOf(LibraryLoader::kBatchSize * 3);
    TavroProgramModel model;
    LibraryLoader loader(model, LibraryLoader::Naming::DoNotAsk);
    QSignalSpy finished(&loader, &LibraryLoader::finished);
    loader.startText(text);
    QVERIFY(loader.isLoading());
    // No turn of the event loop: everything comes in within finish().
    loader.finish();
    QVERIFY(!loader.isLoading());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(model.count(), LibraryLoader::kBatchSize * 3);
    TavroProgramModel inOneGo;
    importError(text, inOneGo);
    QCOMPARE(contentOf(model), contentOf(inOneGo));
}

void LibraryLoaderTest::cancelKeepsWhatCameIn()
{
    TavroProgramModel model;
    LibraryLoader loader(model, LibraryLoader::Naming::DoNotAsk);
    QSignalSpy finished(&loader, &LibraryLoader::finished);
    QSignalSpy progressed(&loader, &LibraryLoader::progressed);
    connect(&loader, &LibraryLoader::progressed, &loader, &LibraryLoader::cancel);
    loader.startText(libraryOf(LibraryLoader::kBatchSize * 4));
    QVERIFY(finished.wait(20000));
    QCOMPARE(progressed.size(), 1);
    QCOMPARE(model.count(), LibraryLoader::kBatchSize);
    QCOMPARE(namesIn(model).constLast(), QStringLiteral("Protocol %1").arg(LibraryLoader::kBatchSize));
    QVERIFY(!loader.isLoading());
}

QTEST_GUILESS_MAIN(LibraryLoaderTest)
#include "LibraryLoaderTest.moc"
