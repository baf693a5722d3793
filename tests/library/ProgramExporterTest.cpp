// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "library/ProgramExporter.h"
#include "LibraryRecords.h"
#include "library/TavroProgramModel.h"
#include "protocol/TextConversion.h"
#include "support/LibraryFiles.h"
#include "support/LogCapture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <yaml-cpp/exceptions.h>

#include <chrono>
#include <future>
#include <sys/stat.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <limits>

// Tests for ProgramExporter: the exact written layout, round trips through text and files, where
// reading stops and what it keeps, and which files import and export refuse. Qt Test runs each
// private slot in turn, and a slot ending in _data supplies the rows for the slot of the same
// name. Each slot builds its own TavroProgramModel, so no state passes between tests.
class ProgramExporterTest : public QObject
{
    Q_OBJECT

private slots:
    void writesTheLayoutAsPrinted_data();
    void writesTheLayoutAsPrinted();
    void emptySequencesAreFlow();
    void floatsHaveSixDigits_data();
    void floatsHaveSixDigits();
    void roundTripKeepsEveryKind();
    void soundWriteLogsNoError();
    void awkwardNamesSurvive_data();
    void awkwardNamesSurvive();
    void readsEveryDocument();
    void namesFromOtherWriters_data();
    void namesFromOtherWriters();
    void stepValues_data();
    void stepValues();
    void unknownTypeReadsAndWritesBack();
    void stepNumbersAreIgnored();
    void failuresStopWithTheirPosition_data();
    void failuresStopWithTheirPosition();
    void anchorsAndRepeatsReadAsWholeDocuments_data();
    void anchorsAndRepeatsReadAsWholeDocuments();
    void notALibrary_data();
    void notALibrary();
    void duplicateNamesLoadWhole();
    void missingFileAppendsNothing();
    void importRefusesWhatIsNotARegularFile_data();
    void importRefusesWhatIsNotARegularFile();
    void importOfAFileWithoutProtocolsSaysSo_data();
    void importOfAFileWithoutProtocolsSaysSo();
    void nameChangesAreToldBeforeTheProtocols();
    void oversizedFileIsRefused();
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
    void fullDiskKeepsTheOldFile();
};

namespace {

// Starts from the default program so that steps already exist. Callers set steps up to index 4, so
// they rely on the default program having at least five steps.
TavroProgram named(const QString &name)
{
    TavroProgram program = TavroProgram::defaultProgram();
    program.setName(name);
    return program;
}

// True only if the file opens and every byte is written, so a short write counts as failure. Empty
// text still succeeds once the file opens, because write returns 0, which equals the size 0.
bool writeText(const QString &fileName, const QByteArray &text)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Collects the names in row order, so comparisons against a list also check the order of appends.
QStringList names(const TavroProgramModel &model)
{
    QStringList result;
    for (int row = 0; row < model.count(); ++row)
        result << model.programAt(row).name();
    return result;
}

// A failing QCOMPARE here returns from this helper only, but Qt Test has already recorded the
// failure for the calling test. Every read step must have an empty step name, because names are
// written but not read back.
void compareSteps(const TavroProgram &actual, const TavroProgram &expected)
{
    QCOMPARE(actual.name(), expected.name());
    QCOMPARE(actual.lidtemp(), expected.lidtemp());
    QCOMPARE(actual.steps_size(), expected.steps_size());
    for (int i = 0; i < expected.steps_size(); ++i) {
        QVERIFY(actual.steps(i).IsInitialized());
        QCOMPARE(actual.steps(i).stepname(), std::string());
        QCOMPARE(actual.steps(i).type(), expected.steps(i).type());
        QCOMPARE(actual.steps(i).target(), expected.steps(i).target());
        QCOMPARE(actual.steps(i).time(), expected.steps(i).time());
    }
}

// A one-protocol library around a single step map (given at step indentation).
QByteArray libraryWithStep(const QByteArray &step)
{
    return "program library:\n"
           "  - program: P\n"
           "    lid temperature: 105\n"
           "    steps:\n"
           "      - step: 1\n" +
           step;
}

} // namespace

void ProgramExporterTest::writesTheLayoutAsPrinted_data()
{
    // Each row pairs a golden file from the test data folder (joined by string-literal
    // concatenation) with the one program expected to produce it.
    QTest::addColumn<QString>("golden");
    QTest::addColumn<TavroProgram>("program");
    QTest::addRow("default protocol") << QStringLiteral(CYCLORA_LIBRARY_TEST_DATA "/default-library.plf")
                                      << TavroProgram::defaultProgram();
    QTest::addRow("linear ramp") << QStringLiteral(CYCLORA_LIBRARY_TEST_DATA "/ramp-library.plf")
                                 << rampProgram("Ramp", 70.0f, 40.0f, 600);
}

void ProgramExporterTest::writesTheLayoutAsPrinted()
{
    QFETCH(QString, golden);
    QFETCH(TavroProgram, program);

    TavroProgramModel model;
    // The model starts empty, so the written library holds exactly this one program.
    QVERIFY(model.appendProgram(program, false));
    const QByteArray expected = readAll(golden);
    // Checks that the golden file was found and read, so the comparisons below test real content.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(ProgramExporter::libraryText(model), expected);

    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("Current Library.plf"));
    // The old content differs from the golden text. The final byte comparison therefore fails if
    // any of it survives the export.
    QVERIFY(writeText(fileName, "an older, longer library that the new one replaces entirely\n"));
    // The file name contains a space, as the working library's name does.
    QVERIFY(ProgramExporter::exportProgramLibraryToFile(fileName, model));
    QCOMPARE(readAll(fileName), expected);
}

void ProgramExporterTest::emptySequencesAreFlow()
{
    TavroProgramModel model;
    // An empty library is written as the flow form "[]", between the "---" and "..." document
    // markers, and it must still read back without error.
    QCOMPARE(ProgramExporter::libraryText(model), QByteArray("---\nprogram library: []\n...\n"));
    TavroProgramModel readBack;
    // The same readBack model is reused below. The count checks rely on this first import
    // appending nothing.
    QCOMPARE(importError(ProgramExporter::libraryText(model), readBack), QString());
    QCOMPARE(readBack.count(), 0);

    TavroProgram stepless = named(QStringLiteral("Empty"));
    // With no steps, the step list is written as "steps: []" rather than as an empty block.
    stepless.clear_steps();
    QVERIFY(model.appendProgram(stepless, false));
    const QByteArray text = ProgramExporter::libraryText(model);
    QCOMPARE(text, QByteArray("---\nprogram library:\n  - program: Empty\n    lid temperature: 105\n"
                              "    steps: []\n...\n"));
    QCOMPARE(importError(text, readBack), QString());
    QCOMPARE(names(readBack), QStringList{"Empty"});
    QCOMPARE(readBack.programAt(0).steps_size(), 0);
}

void ProgramExporterTest::floatsHaveSixDigits_data()
{
    // Expected text is the value at six significant digits with trailing zeros dropped, in the
    // manner of printf %g. 0.1234567 rounds to 0.123457, and 1e6 has an exponent of 6, which is
    // not below the precision, so it switches to "1e+06". 94.3f is not exact in binary, and six
    // digits hide the remainder. NaN and infinity use the YAML spellings ".nan" and "-.inf".
    QTest::addColumn<float>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::addRow("whole") << 105.0f << QByteArray("105");
    QTest::addRow("single precision noise") << 94.3f << QByteArray("94.3");
    QTest::addRow("quarter") << 60.25f << QByteArray("60.25");
    QTest::addRow("rounded to six digits") << 0.1234567f << QByteArray("0.123457");
    QTest::addRow("negative") << -4.5f << QByteArray("-4.5");
    QTest::addRow("million") << 1.0e6f << QByteArray("1e+06");
    QTest::addRow("not a number") << std::numeric_limits<float>::quiet_NaN() << QByteArray(".nan");
    QTest::addRow("infinite") << -std::numeric_limits<float>::infinity() << QByteArray("-.inf");
}

void ProgramExporterTest::floatsHaveSixDigits()
{
    QFETCH(float, value);
    QFETCH(QByteArray, text);

    TavroProgram program = named(QStringLiteral("F"));
    // The lid temperature is written at four spaces of indentation and step values at eight, so
    // the two checks below look for separate lines.
    program.set_lidtemp(value);
    // The eight-space temperature line checked below comes from a step target. Setting step 1
    // gives that check a line that carries the tested value.
    program.mutable_steps(1)->set_target(value);
    TavroProgramModel model;
    QVERIFY(model.appendProgram(program, false));
    const QByteArray written = ProgramExporter::libraryText(model);
    QVERIFY2(written.contains("    lid temperature: " + text + "\n"), written.constData());
    QVERIFY2(written.contains("        temperature: " + text + "\n"), written.constData());

    // What is written reads back as the value written.
    TavroProgramModel readBack;
    QCOMPARE(importError(written, readBack), QString());
    // Compares with the parsed text rather than the original value, because writing rounds it. For
    // example, 0.1234567 reads back as 0.123457. NaN never equals itself, so it needs its own
    // check.
    const float read = readBack.programAt(0).lidtemp();
    if (std::isnan(value))
        QVERIFY(std::isnan(read));
    else if (std::isinf(value))
        QCOMPARE(read, value);
    else
        QCOMPARE(read, text.toFloat());
}

// Three kinds of protocol go through a file and back: an edited default program, a falling linear
// ramp, and a ramp whose start equals its final value, which the ramp form makes into a heat
// block.
void ProgramExporterTest::roundTripKeepsEveryKind()
{
    TavroProgramModel model;
    TavroProgram pcr = named(QStringLiteral("PCR run"));
    pcr.set_lidtemp(104.5f);
    pcr.mutable_steps(2)->set_target(58.5f);
    pcr.mutable_steps(4)->set_time(35);
    // Step names are written when present but never read.
    pcr.mutable_steps(0)->set_stepname("hot start");
    QVERIFY(model.appendProgram(pcr, false));
    QVERIFY(model.appendProgram(rampProgram("Slow ramp", 70.0f, 40.25f, 600), false));
    QVERIFY(model.appendProgram(rampProgram("Block at 37", 37.0f, 37.0f, 3600), false));

    const QByteArray text = ProgramExporter::libraryText(model);
    // Step index 0 is written as "step: 1", and its name line comes between the step number and
    // the type.
    QVERIFY(text.contains("      - step: 1\n        name: hot start\n        type: incubate\n"));

    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("library.plf"));
    QVERIFY(ProgramExporter::exportProgramLibraryToFile(fileName, model));
    TavroProgramModel readBack;
    // This call returns nothing, so the row count and step comparisons are the only evidence of
    // what was read.
    ProgramExporter::importProgramLibraryFromFile(fileName, readBack);
    QCOMPARE(readBack.count(), 3);
    for (int row = 0; row < 3; ++row)
        compareSteps(readBack.programAt(row), model.programAt(row));
    // In a ramp record, the step at index 1 is the ramp itself.
    QCOMPARE(readBack.programAt(1).steps(1).type(), LINEAR_RAMP);
}

void ProgramExporterTest::soundWriteLogsNoError()
{
    TavroProgramModel model;
    QVERIFY(model.appendProgram(named(QStringLiteral("PCR run")), false));
    // Every write of the working library goes through here: an empty error
    // line after each one reads like a failure in the terminal.
    LogCapture log("cyclora.library");
    QVERIFY(!ProgramExporter::libraryText(model).isEmpty());
    // Filtering for the emitter's error text, rather than requiring an empty log, lets other
    // messages from the write pass.
    QCOMPARE(log.lines().filter(QStringLiteral("Emitter error")), QStringList());
}

// Each name would change meaning or shape as a plain YAML scalar: a number, a truth or null word,
// "~", ": ", a leading "- ", "#", quotes, outer blanks, control characters, U+0085 (which YAML
// treats as a line break), and the empty string. The writer must quote or escape each one so that
// it reads back as the same string. Every row stays within Latin-1, since names beyond it are
// stored with "?".
void ProgramExporterTest::awkwardNamesSurvive_data()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("number") << "123";
    QTest::addRow("decimal") << "1.5";
    QTest::addRow("truth word") << "yes";
    QTest::addRow("null word") << "null";
    QTest::addRow("tilde") << "~";
    QTest::addRow("colon") << "Mix: fast";
    QTest::addRow("dash") << "- x";
    QTest::addRow("comment sign") << "#1 run";
    QTest::addRow("quotes") << "\"Q\" it's";
    QTest::addRow("outer blanks") << " padded ";
    QTest::addRow("Latin-1") << QString::fromUtf8("Mélange à 95°");
    QTest::addRow("control characters") << "tab\there\r\nline";
    QTest::addRow("next line") << QString(QStringLiteral("a%1b")).arg(QChar(0x85));
    QTest::addRow("empty") << "";
}

// Passes only if the whole text imports with an empty error and the single name comes back
// unchanged.
void ProgramExporterTest::awkwardNamesSurvive()
{
    QFETCH(QString, name);
    TavroProgramModel model;
    QVERIFY(model.appendProgram(named(name), false));
    TavroProgramModel readBack;
    QCOMPARE(importError(ProgramExporter::libraryText(model), readBack), QString());
    QCOMPARE(names(readBack), QStringList{name});
}

// Protocols from every document are appended in file order. A "steps:" key with no value reads as
// zero steps, as the third protocol shows.
void ProgramExporterTest::readsEveryDocument()
{
    TavroProgramModel model;
    const QByteArray text = "---\nprogram library:\n  - program: First\n    lid temperature: 105\n    steps: []\n"
                            "...\n---\nprogram library:\n  - program: Second\n    lid temperature: 90\n    steps: []\n"
                            "  - program: Third\n    lid temperature: 80\n    steps:\n...\n";
    QCOMPARE(importError(text, model), QString());
    QCOMPARE(names(model), (QStringList{"First", "Second", "Third"}));
    QCOMPARE(model.programAt(2).steps_size(), 0);
}

// Names arrive as raw bytes in another writer's encoding. Valid UTF-8 is decoded. A lone byte that
// is not valid UTF-8 is taken as its Latin-1 character. A character beyond Latin-1 is stored as
// "?".
void ProgramExporterTest::namesFromOtherWriters_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("read");
    QTest::addRow("UTF-8") << QByteArray("M\xc3\xa9lange") << QString::fromUtf8("Mélange");
    QTest::addRow("Latin-1 byte for byte") << QByteArray("M\xe9lange") << QString::fromUtf8("Mélange");
    QTest::addRow("beyond Latin-1") << QByteArray("\xe2\x82\xac 5") << QStringLiteral("? 5");
    // The parser takes a zero byte in a plain name for an escape that eats
    // the next character ("\n" here); each zero is dropped alone.
    QTest::addRow("zero byte") << QByteArray("A\0nB", 4) << QStringLiteral("AnB");
    QTest::addRow("zero byte before a blank") << QByteArray("A\0 B", 4) << QStringLiteral("A B");
    QTest::addRow("zero bytes in quotes") << QByteArray("\"A\0\0B\"", 6) << QStringLiteral("AB");
    QTest::addRow("zero escape") << QByteArray("\"A\\0B\\x00C\"") << QStringLiteral("ABC");
}

void ProgramExporterTest::namesFromOtherWriters()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, read);
    TavroProgramModel model;
    // The name is placed inside a flow map, so each row is read as a flow scalar, plain or quoted.
    QCOMPARE(importError("program library:\n  - {program: " + name + ", lid temperature: 1, steps: []}\n", model),
             QString());
    QCOMPARE(names(model), QStringList{read});
}

void ProgramExporterTest::stepValues_data()
{
    // Each step type reads its own keys. An incubate step reads temperature and time. A cycle step
    // stores "go to step" in the target, as a float, and "cycle number" in the time. A linear ramp
    // reads "final temp" and "ramp time".
    QTest::addColumn<QByteArray>("step");
    QTest::addColumn<int>("type");
    QTest::addColumn<float>("target");
    QTest::addColumn<quint32>("time");

    QTest::addRow("incubate") << QByteArray("        type: incubate\n        temperature: 95.5\n        time: 30\n")
                              << int(HOLD) << 95.5f << 30u;
    QTest::addRow("cycle") << QByteArray("        type: cycle\n        go to step: 2\n        cycle number: 35\n")
                           << int(CYCLE) << 2.0f << 35u;
    QTest::addRow("linear ramp") << QByteArray("        type: linear ramp\n        final temp: 4\n"
                                               "        ramp time: 600\n")
                                 << int(LINEAR_RAMP) << 4.0f << 600u;
    QTest::addRow("other keys ignored") << QByteArray("        name: kept nowhere\n        colour: red\n"
                                                      "        type: incubate\n        temperature: 1\n"
                                                      "        time: 2\n")
                                        << int(HOLD) << 1.0f << 2u;
    // -1 is kept as the 32-bit unsigned pattern, 2^32 - 1 = 4294967295, instead of being refused.
    QTest::addRow("negative time keeps its bits") << QByteArray("        type: incubate\n        temperature: 20\n"
                                                                "        time: -1\n")
                                                  << int(HOLD) << 20.0f << 4294967295u;
}

void ProgramExporterTest::stepValues()
{
    QFETCH(QByteArray, step);
    QFETCH(int, type);
    QFETCH(float, target);
    QFETCH(quint32, time);

    TavroProgramModel model;
    // Any step text goes under "- step: 1" of protocol P, so index 0 holds the parsed step.
    QCOMPARE(importError(libraryWithStep(step), model), QString());
    QCOMPARE(model.count(), 1);
    const PCRStep &read = model.programAt(0).steps(0);
    QVERIFY(read.IsInitialized());
    QCOMPARE(int(read.type()), type);
    QCOMPARE(read.target(), target);
    QCOMPARE(read.time(), time);
    // Even with a "name" key in the step (the "other keys ignored" row), the stored step name
    // stays empty.
    QCOMPARE(read.stepname(), std::string());
}

void ProgramExporterTest::unknownTypeReadsAndWritesBack()
{
    TavroProgramModel model;
    // Type words match by case, so "Incubate" is unknown. QTest::ignoreMessage fails the test if
    // the warning is not logged, so each read or write below expects exactly one warning.
    QTest::ignoreMessage(QtWarningMsg, "Invalid Step Type in YAML parser");
    QCOMPARE(importError(libraryWithStep("        type: Incubate\n        temperature: 95\n        time: 30\n"), model),
             QString());
    const PCRStep &read = model.programAt(0).steps(0);
    QVERIFY(read.IsInitialized());
    QCOMPARE(read.type(), INVALID_STEP_TYPE);
    // The temperature and time given in the text are not used. The unknown step gets 1 and 1.
    QCOMPARE(read.target(), 1.0f);
    QCOMPARE(read.time(), 1u);

    // Written back, the step keeps a type the reader does not know, so the
    // library still reads whole next time.
    QTest::ignoreMessage(QtWarningMsg, "Invalid Step Type in YAML parser");
    // Writing the unknown step logs the same warning as reading one.
    const QByteArray text = ProgramExporter::libraryText(model);
    // Nothing may follow "type: invalid" within the step: either the next protocol starts or the
    // document ends. With one protocol here, the end-of-document form is the one that applies.
    QVERIFY2(text.contains("      - step: 1\n        type: invalid\n  - ") || text.endsWith("type: invalid\n...\n"),
             text.constData());
    TavroProgramModel readBack;
    QTest::ignoreMessage(QtWarningMsg, "Invalid Step Type in YAML parser");
    QCOMPARE(importError(text, readBack), QString());
    QCOMPARE(readBack.programAt(0).steps(0).type(), INVALID_STEP_TYPE);
}

// Steps are stored in the order they appear. The "step" number, or its absence, has no effect on
// position.
void ProgramExporterTest::stepNumbersAreIgnored()
{
    TavroProgramModel model;
    const QByteArray text = "program library:\n  - program: P\n    lid temperature: 105\n    steps:\n"
                            "      - {step: 3, type: incubate, temperature: 30, time: 3}\n"
                            "      - {step: 1, type: incubate, temperature: 10, time: 1}\n"
                            "      - {type: incubate, temperature: 20, time: 2}\n";
    QCOMPARE(importError(text, model), QString());
    const TavroProgram &program = model.programAt(0);
    QCOMPARE(program.steps_size(), 3);
    QCOMPARE(program.steps(0).target(), 30.0f);
    QCOMPARE(program.steps(1).target(), 10.0f);
    QCOMPARE(program.steps(2).target(), 20.0f);
}

void ProgramExporterTest::failuresStopWithTheirPosition_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("kept");

    const QByteArray good = "program library:\n"
                            "  - program: Good\n"
                            "    lid temperature: 105\n"
                            "    steps: []\n";
    QTest::addRow("steps missing after a good protocol")
        << good + "  - program: Bad\n    lid temperature: 105\n"
        << "yaml-cpp: error at line 5, column 5: key not found: steps" << QStringList{"Good"};
    QTest::addRow("no library") << QByteArray("programs: []\n")
                                << "yaml-cpp: error at line 1, column 1: key not found: program library"
                                << QStringList();
    QTest::addRow("second document without library")
        << good + "---\nsomething: else\n"
        << "yaml-cpp: error at line 6, column 1: key not found: program library" << QStringList{"Good"};
    QTest::addRow("program missing") << good + "  - lid temperature: 105\n    steps: []\n"
                                     << "yaml-cpp: error at line 5, column 5: key not found: program"
                                     << QStringList{"Good"};
    QTest::addRow("lid temperature missing")
        << good + "  - program: Bad\n    steps: []\n"
        << "yaml-cpp: error at line 5, column 5: key not found: lid temperature" << QStringList{"Good"};
    QTest::addRow("type missing") << libraryWithStep("        temperature: 95\n")
                                  << "yaml-cpp: error at line 5, column 9: key not found: type" << QStringList();
    QTest::addRow("temperature missing") << libraryWithStep("        type: incubate\n        time: 30\n")
                                         << "yaml-cpp: error at line 5, column 9: key not found: temperature"
                                         << QStringList();
    QTest::addRow("cycle number missing")
        << libraryWithStep("        type: cycle\n        go to step: 2\n")
        << "yaml-cpp: error at line 5, column 9: key not found: cycle number" << QStringList();
    QTest::addRow("ramp time missing") << libraryWithStep("        type: linear ramp\n        final temp: 2\n")
                                       << "yaml-cpp: error at line 5, column 9: key not found: ramp time"
                                       << QStringList();
    // A fractional value does not convert to the unsigned step time, so it is refused rather than
    // rounded.
    QTest::addRow("fractional time") << libraryWithStep(
                                            "        type: incubate\n        temperature: 95.5\n        time: 30.5\n")
                                     << "yaml-cpp: error at line 8, column 15: invalid scalar" << QStringList();
    QTest::addRow("word for a temperature")
        << libraryWithStep("        type: incubate\n        temperature: hot\n        time: 30\n")
        << "yaml-cpp: error at line 7, column 22: invalid scalar" << QStringList();
    QTest::addRow("map for a name") << good + "  - program: {a: 1}\n    lid temperature: 1\n    steps: []\n"
                                    << "yaml-cpp: error at line 5, column 14: invalid scalar" << QStringList{"Good"};
    QTest::addRow("nothing for a lid temperature")
        << good + "  - program: X\n    lid temperature:\n    steps: []\n"
        << "yaml-cpp: error at line 6, column 5: invalid scalar" << QStringList{"Good"};
    // 4294967296 is 2^32, one more than the largest 32-bit unsigned value, so it is refused even
    // though -1 is accepted.
    QTest::addRow("time beyond 32 bits")
        << libraryWithStep("        type: incubate\n        temperature: 95\n        time: 4294967296\n")
        << "yaml-cpp: error at line 8, column 15: invalid scalar" << QStringList();
    QTest::addRow("temperature beyond a float")
        << libraryWithStep("        type: incubate\n        temperature: 1e999\n        time: 1\n")
        << "yaml-cpp: error at line 7, column 22: invalid scalar" << QStringList();
    // A scalar where a map is expected is reported as "bad dereference", not as a missing key.
    QTest::addRow("scalar document") << QByteArray("just some words\n")
                                     << "yaml-cpp: error at line 1, column 1: bad dereference" << QStringList();
    QTest::addRow("scalar protocol entry")
        << good + "  - a protocol\n"
        << "yaml-cpp: error at line 5, column 5: bad dereference" << QStringList{"Good"};
    QTest::addRow("scalar step") << good + "  - program: P\n    lid temperature: 1\n    steps:\n      - incubate\n"
                                 << "yaml-cpp: error at line 8, column 9: bad dereference" << QStringList{"Good"};
    QTest::addRow("map for the library") << QByteArray("program library:\n  program: X\n")
                                         << "yaml-cpp: error at line 2, column 3: bad dereference" << QStringList();
    // The document reader of yaml-cpp 0.7 would report empty documents here until memory ran out.
    // Where the text stops being YAML, the protocols before that place are kept.
    QTest::addRow("stray comma") << good + "---\n,\n"
                                 << "yaml-cpp: error at line 6, column 1: unknown token" << QStringList{"Good"};
    QTest::addRow("not YAML") << good + "  - program: [\n"
                              << "yaml-cpp: error at line 6, column 1: end of sequence flow not found"
                              << QStringList{"Good"};
    QTest::addRow("not YAML inside the first protocol")
        << QByteArray("program library:\n  - program: [\n")
        << "yaml-cpp: error at line 3, column 1: end of sequence flow not found" << QStringList();
}

// The expected error must match exactly, position included, and the kept names must match in
// order.
void ProgramExporterTest::failuresStopWithTheirPosition()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QFETCH(QStringList, kept);

    TavroProgramModel model;
    QCOMPARE(importError(text, model), error);
    QCOMPARE(names(model), kept);
}

void ProgramExporterTest::anchorsAndRepeatsReadAsWholeDocuments_data()
{
    // "total" is the count the reader reports through its count callback. It stays -1 when that
    // callback is never called.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("read");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("error");

    // The library is read protocol by protocol; an alias may take in any node
    // before it, so these read as if each document had been loaded whole.
    const QByteArray a = "{program: A, lid temperature: 105, steps: [{type: incubate, temperature: 95, time: 30}]}";
    const auto at = [](int line, int column, const char *message) {
        return QStringLiteral("yaml-cpp: error at line %1, column %2: %3")
            .arg(line)
            .arg(column)
            .arg(QLatin1String(message));
    };
    // An alias repeats the whole anchored protocol, so three entries give three protocols.
    QTest::addRow("alias of a protocol") << "program library:\n  - " + a + "\n  - &x " + a + "\n  - *x\n"
                                         << QStringList{"A", "A", "A"} << 3 << QString();
    QTest::addRow("protocol from outside the library") << "other: &o " + a + "\nprogram library: [*o, " + a + ", *o]\n"
                                                       << QStringList{"A", "A", "A"} << 3 << QString();
    // The root map is both the library's holder and, through *r, its first protocol, so R reads
    // before A.
    QTest::addRow("document that is its own protocol")
        << "&r {program library: [*r, " + a + "], program: R, lid temperature: 1, steps: []}\n"
        << QStringList{"R", "A"} << 2 << QString();
    QTest::addRow("library inside itself") << "program library: &l [" + a + ", *l]\n"
                                           << QStringList{"A"} << 2 << at(1, 18, "key not found: program");
    QTest::addRow("steps inside themselves")
        << "program library: [" + a + ", &q {program: Q, lid temperature: 2, steps: [*q]}, " + a + "]\n"
        << QStringList{"A"} << 3 << at(1, 109, "key not found: type");
    QTest::addRow("anchored document") << QByteArray("program library: []\n--- &d\nprogram library: [*d]\n")
                                       << QStringList() << 1 << at(2, 5, "key not found: program");
    // With a repeated "program library" key, only the first one's protocols are read, and the
    // total counts only those.
    QTest::addRow("second library key") << "program library: [" + a + "]\nprogram library: [" + a + ", " + a + "]\n"
                                        << QStringList{"A"} << 1 << QString();
    QTest::addRow("anchor after the library") << "program library: [" + a + ", " + a + "]\nprogram library: &z [*z]\n"
                                              << QStringList{"A", "A"} << 2 << QString();
    // The total covers every document, including protocols after the fault: 2 in the first
    // document, 0 in the second and 1 in the third make 3. Only the protocols before the fault are
    // handed on.
    QTest::addRow("bad protocol, then more documents")
        << "program library: [" + a + ", {program: B}]\n---\nfoo: 1\n---\nprogram library: [" + a + "]\n"
        << QStringList{"A"} << 3 << at(1, 109, "key not found: lid temperature");
    // The parser's verdict on the whole file is the error told; the protocols
    // before the first fault are kept, and the file's total is not known.
    QTest::addRow("bad protocol, then a parser error")
        << "program library: [" + a + ", {program: B}]\n---\nprogram library: [\n"
        << QStringList{"A"} << -1 << at(4, 1, "end of sequence flow not found");
}

// Reads through the callback interface directly, so both the protocols handed over and the
// reported total can be seen, along with any exception.
void ProgramExporterTest::anchorsAndRepeatsReadAsWholeDocuments()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, read);
    QFETCH(int, total);
    QFETCH(QString, error);

    QStringList names;
    int counted = -1;
    QString raised;
    try {
        ProgramExporter::readLibraryText(
            text,
            [&](TavroProgram &&program) {
                names << program.name();
                // Returns true to the reader after each protocol is received.
                return true;
            },
            [&](int all) { counted = all; });
    } catch (const YAML::Exception &e) {
        // The exception text carries the "yaml-cpp: error at line" prefix that the expected rows
        // include.
        raised = QString::fromStdString(e.what());
    }
    QCOMPARE(raised, error);
    QCOMPARE(names, read);
    QCOMPARE(counted, total);
}

void ProgramExporterTest::notALibrary_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("comment only") << QByteArray("# nothing here\n");
    // The length is given explicitly because the bytes include zeros, which would otherwise end
    // the array early.
    QTest::addRow("binary junk") << QByteArray("\x7f"
                                               "ELF\x02\x01\x01\0\0\0\xff\xfe\x80\x81 [: {",
                                               20);
    // Nesting this deep would exhaust the stack if parsed by plain recursion, so these rows check
    // that reading ends with an error instead.
    QTest::addRow("deep sequence") << QByteArray(100000, '[');
    // Each "{" becomes "{a: ", giving 50000 nested single-key maps after the library key.
    QTest::addRow("deep map") << QByteArray("program library:") + QByteArray(50000, '{').replace("{", "{a: ");
    // Line d is d spaces followed by "- ", so each sequence nests one level deeper than the last.
    // That is about 12.5 million characters for 5000 lines.
    QTest::addRow("deep block nesting") << [] {
        QByteArray text;
        for (int depth = 0; depth < 5000; ++depth)
            text += QByteArray(depth, ' ') + "- \n";
        return text;
    }();
    QTest::addRow("self-referring alias") << QByteArray("program library: &a [*a, *a]\n");
    QTest::addRow("library scalar") << QByteArray("program library: none\n");
    QTest::addRow("null document") << QByteArray("---\n...\n");
    QTest::addRow("comma and directive") << QByteArray(",%\x03\xff\xff\xff\xef\xff");
}

void ProgramExporterTest::notALibrary()
{
    QFETCH(QByteArray, text);
    // Raises a readable error or appends nothing; never crashes or hangs.
    TavroProgramModel model;
    const QString error = importError(text, model);
    // An error must carry visible text, not just whitespace. Without an error, nothing may have
    // been appended, which the next line also checks.
    QVERIFY2(error.isEmpty() ? model.count() == 0 : !error.trimmed().isEmpty(), qPrintable(error));
    QCOMPARE(model.count(), 0);
}

void ProgramExporterTest::duplicateNamesLoadWhole()
{
    // The start-up load: nothing is connected to the rename request yet.
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("library.plf"));
    QVERIFY(writeText(fileName, "program library:\n"
                                "  - {program: Mix, lid temperature: 105, steps: []}\n"
                                "  - {program: Mix, lid temperature: 90, steps: []}\n"
                                "  - {program: Mix, lid temperature: 80, steps: []}\n"));
    TavroProgramModel model;
    // Each repeat gets the next free suffix, " (2)" then " (3)", and one warning per rename.
    QTest::ignoreMessage(QtWarningMsg, R"msg(Duplicate protocol name "Mix" stored as "Mix (2)")msg");
    QTest::ignoreMessage(QtWarningMsg, R"msg(Duplicate protocol name "Mix" stored as "Mix (3)")msg");
    ProgramExporter::importProgramLibraryFromFile(fileName, model);
    QCOMPARE(names(model), (QStringList{"Mix", "Mix (2)", "Mix (3)"}));
    // The third protocol keeps its own lid temperature, so renaming does not reorder or merge
    // protocols.
    QCOMPARE(model.programAt(2).lidtemp(), 80.0f);
}

void ProgramExporterTest::missingFileAppendsNothing()
{
    QTemporaryDir dir;
    TavroProgramModel model;
    QVERIFY(model.appendProgram(named(QStringLiteral("Kept")), false));
    // A missing file and a folder path must both leave the model as it was and must not throw,
    // since nothing here catches an exception.
    ProgramExporter::importProgramLibraryFromFile(dir.filePath(QStringLiteral("absent.plf")), model);
    ProgramExporter::importProgramLibraryFromFile(dir.path(), model);
    QCOMPARE(names(model), QStringList{"Kept"});
}

void ProgramExporterTest::importRefusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // Each row names what is at the path and a phrase the error text must contain.
    QTest::addRow("pipe") << QStringLiteral("pipe") << QStringLiteral("not a regular file");
    QTest::addRow("device") << QStringLiteral("device") << QStringLiteral("not a regular file");
    QTest::addRow("folder") << QStringLiteral("folder") << QStringLiteral("a folder");
    QTest::addRow("missing") << QStringLiteral("missing") << QStringLiteral("does not exist");
}

void ProgramExporterTest::importRefusesWhatIsNotARegularFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("library.plf"));
    if (kind == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("device"))
        path = QStringLiteral("/dev/zero");
    else if (kind == QLatin1String("folder"))
        path = dir.path();

    // A pipe nobody writes to would hold the reading for ever: it runs on a
    // thread of its own here, so that the test fails instead of hanging.
    auto import = std::async(std::launch::async, [path] {
        TavroProgramModel model;
        QString error;
        const bool ok = ProgramExporter::importLibraryFile(path, model, &error);
        return std::make_pair(ok, error);
    });
    if (import.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // The stuck thread cannot be joined; leave before the future's end waits for it.
        qFatal("the import of a %s did not return", qPrintable(kind));
    }
    const auto [ok, error] = import.get();
    QVERIFY(!ok);
    // The error text must contain the reason for this kind of path.
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void ProgramExporterTest::importOfAFileWithoutProtocolsSaysSo_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addRow("empty file") << QByteArray();
    QTest::addRow("comment only") << QByteArray("# nothing here\n");
    // Even a well-formed library counts as a failed import when it holds no protocols.
    QTest::addRow("empty library") << QByteArray("---\nprogram library: []\n...\n");
}

void ProgramExporterTest::importOfAFileWithoutProtocolsSaysSo()
{
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.plf"));
    QVERIFY(writeText(path, text));
    TavroProgramModel model;
    QString error;
    // The import reports failure with the shared no-protocols text and appends nothing.
    QVERIFY(!ProgramExporter::importLibraryFile(path, model, &error));
    QCOMPARE(error, ProgramExporter::noProtocolsText());
    QCOMPARE(model.count(), 0);

    // A library of one protocol is a good import.
    QVERIFY(writeText(path, "program library:\n  - {program: One, lid temperature: 1, steps: []}\n"));
    QVERIFY2(ProgramExporter::importLibraryFile(path, model, &error), qPrintable(error));
    QCOMPARE(names(model), QStringList{"One"});
}

void ProgramExporterTest::nameChangesAreToldBeforeTheProtocols()
{
    QByteArray text = "program library:\n";
    // Two of these four names fit Latin-1 and are kept as they are. The other two each begin with
    // or contain a character beyond it and are renamed.
    const QStringList inFile = {QStringLiteral("Plain"), QString::fromUtf8("\u03a9mega"), QStringLiteral("Caf\u00e9"),
                                QString::fromUtf8("\xe2\x82\xac 5")};
    // kNameChangesShown + 2 names begin with a character beyond Latin-1, which is more than the
    // report can list.
    for (int i = 0; i < int(ProgramExporter::kNameChangesShown) + 2; ++i)
        text +=
            "  - {program: \"" + QString::fromUtf8("\u03b1%1").arg(i).toUtf8() + "\", lid temperature: 1, steps: []}\n";
    for (const QString &name : inFile)
        text += "  - {program: \"" + name.toUtf8() + "\", lid temperature: 1, steps: []}\n";

    std::vector<ProgramExporter::NameChange> shown;
    int count = -1;
    int takenWhenTold = -1;
    int taken = 0;
    ProgramExporter::readLibraryText(
        text,
        [&](TavroProgram &&) {
            ++taken;
            return true;
        },
        {},
        [&](const std::vector<ProgramExporter::NameChange> &changes, int all) {
            shown = changes;
            count = all;
            takenWhenTold = taken;
        });
    // The change report must arrive before any protocol is handed on.
    QCOMPARE(takenWhenTold, 0);
    // The count covers every renamed name, kNameChangesShown + 2 plus two from the list above,
    // while the list itself is capped at kNameChangesShown.
    QCOMPARE(count, int(ProgramExporter::kNameChangesShown) + 2 + 2);
    QCOMPARE(shown.size(), ProgramExporter::kNameChangesShown);
    // The first name in the file comes first, and its character beyond Latin-1 is stored as "?".
    QCOMPARE(shown.front().inFile, QString::fromUtf8("\u03b10"));
    QCOMPARE(shown.front().stored, QStringLiteral("?0"));

    // A file whose names all fit tells nothing.
    bool told = false;
    ProgramExporter::readLibraryText(
        "program library:\n  - {program: \"Caf\xc3\xa9\", lid temperature: 1, steps: []}\n",
        [](TavroProgram &&) { return true; }, {},
        [&](const std::vector<ProgramExporter::NameChange> &, int) { told = true; });
    // When every name fits, the change callback is not called at all.
    QVERIFY(!told);
}

void ProgramExporterTest::oversizedFileIsRefused()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("huge.plf"));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("program library: []\n") > 0);
    // A sparse file: its size costs no disk.
    QVERIFY(file.resize(ProgramExporter::kMaxLibraryFileBytes + 1));
    file.close();

    TavroProgramModel model;
    try {
        ProgramExporter::importProgramLibraryFromFile(fileName, model);
        QFAIL("an oversized file was read");
    } catch (const YAML::Exception &error) {
        QVERIFY2(QString::fromStdString(error.what()).contains(QStringLiteral("too large")), error.what());
    }
    QCOMPARE(model.count(), 0);
}

void ProgramExporterTest::failedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("target");
    // The rows cover a missing parent folder, a target that is itself a folder, and a parent path
    // that is a regular file.
    QTest::addRow("folder missing") << "missing/library.plf";
    QTest::addRow("target is a folder") << "folder";
    QTest::addRow("parent is a file") << "old.plf/library.plf";
}

void ProgramExporterTest::failedWriteKeepsTheOldFile()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QByteArray old = "program library: []\n";
    QVERIFY(writeText(dir.filePath(QStringLiteral("old.plf")), old));
    // The listing includes hidden entries, so any temporary file left by the failed write would
    // change it.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    TavroProgramModel model;
    QVERIFY(model.appendProgram(TavroProgram::defaultProgram(), false));
    QString reason;
    // Export refuses and fills in a reason. Neither the existing old.plf nor the folder's listing
    // may change.
    QVERIFY(!ProgramExporter::exportProgramLibraryToFile(dir.filePath(target), model, &reason));
    QVERIFY(!reason.isEmpty());
    QCOMPARE(readAll(dir.filePath(QStringLiteral("old.plf"))), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
}

void ProgramExporterTest::fullDiskKeepsTheOldFile()
{
    // A file size limit makes the disk "fill" part way through the write.
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("Current Library.plf"));
    const QByteArray old = "---\nprogram library:\n  - {program: Old, lid temperature: 105, steps: []}\n...\n";
    QVERIFY(writeText(fileName, old));

    TavroProgramModel model;
    // Twenty default protocols make the text larger than 4096 bytes, well over the 1024-byte file
    // size limit set below.
    for (int i = 0; i < 20; ++i)
        QVERIFY(model.appendProgram(named(QStringLiteral("Protocol %1").arg(i)), false));
    QVERIFY(ProgramExporter::libraryText(model).size() > 4096);

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding RLIMIT_FSIZE sends SIGXFSZ, which by default ends the process. Ignoring it makes
    // the write fail with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    QString reason;
    const bool written = ProgramExporter::exportProgramLibraryToFile(fileName, model, &reason);
    // The limit and signal handler are restored before any check, because a failing QVERIFY
    // returns early and would leave them in place for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!written);
    QVERIFY(!reason.isEmpty());
    QCOMPARE(readAll(fileName), old);
    // Only the original file may remain, so no partly written temporary file is left in the
    // folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Current Library.plf"});
}

// Builds main around a QCoreApplication with no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(ProgramExporterTest)
#include "ProgramExporterTest.moc"
