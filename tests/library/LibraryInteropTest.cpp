// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "LibraryRecords.h"
#include "library/ProgramExporter.h"
#include "library/TavroProgramModel.h"
#include "protocol/TextConversion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// A library written by the program must mean the same to another YAML reader:
// the same maps, keys in the same order, names as strings, numbers as numbers.
class LibraryInteropTest : public QObject
{
    Q_OBJECT

private slots:
    // Writes a varied library, reads it back with PyYAML and compares the result, pair by pair,
    // with what the model holds.
    void anotherParserReadsTheSameLibrary();
};

namespace {

// Loads every document with PyYAML's safe loader and prints it as JSON, each
// map as a list of [key, value] pairs so that the key order shows.
constexpr char kReader[] = R"py(
import json, sys, yaml
def pairs(node):
    if isinstance(node, dict):
        return [[key, pairs(value)] for key, value in node.items()]
    if isinstance(node, list):
        return [pairs(value) for value in node]
    return node
with open(sys.argv[1], encoding="utf-8") as library:
    json.dump(pairs(list(yaml.safe_load_all(library))), sys.stdout)
)py";

// One map entry, shaped as the [key, value] list that the Python reader prints, so key order takes
// part in the comparison.
QJsonArray pair(const QString &key, const QJsonValue &value)
{
    return QJsonArray{key, value};
}

// The number a reader sees for a float written with six significant digits.
double writtenFloat(float value)
{
    // For 104.3f the double is about 104.30000305; six significant digits give "104.3", which a
    // reader parses as 104.3.
    return QString::number(double(value), 'g', 6).toDouble();
}

// The entries a step is expected to have, in file order and numbered from 1; target and time
// change their key names with the step type.
QJsonArray expectedStep(const PCRStep &step, int number)
{
    QJsonArray map{pair("step", number)};
    switch (step.type()) {
    case HOLD:
        map << pair("type", "incubate") << pair("temperature", writtenFloat(step.target()))
            << pair("time", qint64(step.time()));
        break;
    case CYCLE:
        map << pair("type", "cycle") << pair("go to step", writtenFloat(step.target()))
            << pair("cycle number", qint64(step.time()));
        break;
    case LINEAR_RAMP:
        map << pair("type", "linear ramp") << pair("final temp", writtenFloat(step.target()))
            << pair("ramp time", qint64(step.time()));
        break;
    default:
        map << pair("type", "invalid");
        break;
    }
    return map;
}

// The reader's output is a list of documents; here there is one, a map whose only key holds the
// programs in model order.
QJsonArray expectedLibrary(const TavroProgramModel &model)
{
    QJsonArray programs;
    for (int row = 0; row < model.count(); ++row) {
        const TavroProgram &program = model.programAt(row);
        QJsonArray steps;
        for (int i = 0; i < program.steps_size(); ++i)
            steps << expectedStep(program.steps(i), i + 1);
        programs << QJsonArray{pair("program", program.name()),
                               pair("lid temperature", writtenFloat(program.lidtemp())), pair("steps", steps)};
    }
    return QJsonArray{QJsonArray{pair("program library", programs)}};
}

} // namespace

void LibraryInteropTest::anotherParserReadsTheSameLibrary()
{
    TavroProgramModel model;
    // The lid temperature and the third step's target are set to values that a float does not hold
    // exactly, so the six-digit rounding is tested.
    TavroProgram pcr = TavroProgram::defaultProgram();
    pcr.set_lidtemp(104.3f);
    pcr.mutable_steps(2)->set_target(58.7f);
    QVERIFY(model.appendProgram(pcr, false));
    QVERIFY(model.appendProgram(rampProgram("Cool down", 70.0f, 4.5f, 600), false));
    QVERIFY(model.appendProgram(rampProgram("Block at 37", 37.0f, 37.0f, 3600), false));
    // Names that a YAML reader could take as a number, a boolean, null, a map, a list entry or a
    // comment, and names with quotes, outer spaces, a tab or non-ASCII letters; each must come
    // back as the same string.
    const QStringList awkwardNames = {"123",        "1.5",       "yes",       "null",
                                      "~",          "Mix: fast", "- x",       "#1 run",
                                      "\"Q\" it's", " padded ",  "tab\there", QString::fromUtf8("Mélange à 95°")};
    for (const QString &name : awkwardNames) {
        TavroProgram program = rampProgram(name, 20.0f, 25.0f, 60);
        QVERIFY(model.appendProgram(program, false));
    }
    TavroProgram unknown = rampProgram("Unknown step", 20.0f, 25.0f, 60);
    unknown.mutable_steps(1)->set_type(INVALID_STEP_TYPE);
    QVERIFY(model.appendProgram(unknown, false));
    TavroProgram stepless = rampProgram("No steps", 20.0f, 25.0f, 60);
    // A program with an empty step list must still give a steps key holding an empty list.
    stepless.clear_steps();
    QVERIFY(model.appendProgram(stepless, false));

    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("Current Library.plf"));
    // Exporting the program with the invalid step prints this warning, which must not fail the
    // test.
    QTest::ignoreMessage(QtWarningMsg, "Invalid Step Type in YAML parser");
    QVERIFY(ProgramExporter::exportProgramLibraryToFile(fileName, model));

    QProcess python;
    // The reader script runs from the command line, with the library's path as its first argument,
    // and needs python3 with the yaml module installed.
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kReader), fileName});
    QVERIFY2(python.waitForFinished(30000), qPrintable(python.errorString()));
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0,
             python.readAllStandardError().constData());

    QJsonParseError parseError{};
    const QJsonDocument read = QJsonDocument::fromJson(python.readAllStandardOutput(), &parseError);
    QVERIFY2(parseError.error == QJsonParseError::NoError, qPrintable(parseError.errorString()));
    const QJsonDocument expected(expectedLibrary(model));
    // QJsonDocument equality compares the arrays element by element, so a change in key order or
    // value type fails; both texts are printed on failure.
    QVERIFY2(read == expected, QByteArray("read:\n" + read.toJson() + "\nexpected:\n" + expected.toJson()).constData());
}

QTEST_GUILESS_MAIN(LibraryInteropTest)
#include "LibraryInteropTest.moc"
