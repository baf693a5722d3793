// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The real cyclora program asked from a terminal with no display: its help and
// version print and it ends, a command line it does not understand is
// refused, and a start that needs a window says in one line that there is
// none. None of them may open a window, touch the user's library or dump core.

#include "CycloraVersion.h"
#include "ui/app/CommandLine.h"

#include "record/RunDatabase.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kWaitMs = 20000;

QString noDisplayText()
{
    return QStringLiteral("Cyclora needs a graphical session (X11 or Wayland), and none was found: start it from the "
                          "desktop.\n");
}

struct Answer
{
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString out;
    QString err;
};

} // namespace

class CycloraTerminalTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void answersWithoutAWindow_data();
    void answersWithoutAWindow();
    void startPrintsOnlyWhatAUserNeeds_data();
    void startPrintsOnlyWhatAUserNeeds();

private:
    // Runs the program with nothing in its environment but a home folder and `variables`.
    Answer run(const QStringList &arguments, const QStringList &variables);

    std::unique_ptr<QTemporaryDir> m_home;
};

void CycloraTerminalTest::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
}

Answer CycloraTerminalTest::run(const QStringList &arguments, const QStringList &variables)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), m_home->path());
    for (const QString &variable : variables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    // Sanitizer builds keep their settings; nothing else comes from the test's environment.
    for (const char *kept : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (qEnvironmentVariableIsSet(kept))
            environment.insert(QLatin1String(kept), qEnvironmentVariable(kept));
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(CYCLORA_PROGRAM_PATH), arguments);
    Answer answer;
    if (!program.waitForFinished(kWaitMs)) {
        program.kill();
        program.waitForFinished(kWaitMs);
        return answer;
    }
    answer.exitCode = program.exitCode();
    answer.exitStatus = program.exitStatus();
    answer.out = QString::fromLocal8Bit(program.readAllStandardOutput());
    answer.err = QString::fromLocal8Bit(program.readAllStandardError());
    return answer;
}

void CycloraTerminalTest::answersWithoutAWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QString noDisplay = noDisplayText();
    QTest::addRow("--help") << QStringList{"--help"} << QStringList{} << 0 << QStringLiteral("Usage: ") << QString();
    QTest::addRow("-h") << QStringList{"-h"} << QStringList{} << 0 << QStringLiteral("Usage: ") << QString();
    QTest::addRow("--version") << QStringList{"--version"} << QStringList{} << 0
                               << QStringLiteral("Cyclora %1\n").arg(QLatin1String(Cyclora::kVersionText)) << QString();
    QTest::addRow("unknown option") << QStringList{"--frobnicate"} << QStringList{} << 2 << QString()
                                    << QStringLiteral("Unknown option 'frobnicate'.\n");
    QTest::addRow("no display") << QStringList{} << QStringList{} << 1 << QString() << noDisplay;
    // The display is named but no server answers there, or the platform plugin asked for does not exist.
    QTest::addRow("display that cannot be opened")
        << QStringList{} << QStringList{"DISPLAY=:5999"} << 1 << QString()
        << QStringLiteral("qt.qpa.xcb: could not connect to display :5999\n");
    QTest::addRow("unknown platform plugin") << QStringList{} << QStringList{"QT_QPA_PLATFORM=nosuch"} << 1 << QString()
                                             << QStringLiteral("qt.qpa.plugin: Could not find");
    QTest::addRow("no display, with a file and --verbose")
        << QStringList{"--verbose", "lab.plf"} << QStringList{} << 1 << QString() << noDisplay;
}

void CycloraTerminalTest::answersWithoutAWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, variables);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    const Answer answer = run(arguments, variables);
    QCOMPARE(answer.exitStatus, QProcess::NormalExit);
    QCOMPARE(answer.exitCode, exitCode);
    if (out.isEmpty())
        QCOMPARE(answer.out, QString());
    else
        QVERIFY2(answer.out.startsWith(out), qPrintable(answer.out));
    if (err.isEmpty())
        QCOMPARE(answer.err, QString());
    else
        QVERIFY2(answer.err.startsWith(err), qPrintable(answer.err));
    if (variables.isEmpty() && exitCode != CommandLine::kUsageExitStatus)
        QCOMPARE(answer.err, err);
    // Whatever Qt said before, the last line tells the user why.
    if (exitCode == 1)
        QVERIFY2(answer.err.endsWith(noDisplayText()), qPrintable(answer.err));
    // Nothing was read or written in the user's home folder.
    QCOMPARE(QDir(m_home->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void CycloraTerminalTest::startPrintsOnlyWhatAUserNeeds_data()
{
    QTest::addColumn<bool>("verbose");
    QTest::addRow("by default") << false;
    QTest::addRow("--verbose") << true;
}

void CycloraTerminalTest::startPrintsOnlyWhatAUserNeeds()
{
    QFETCH(bool, verbose);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), m_home->path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    // Sanitizer builds keep their settings (the suppressions of Qt's own leaks).
    for (const char *kept : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (qEnvironmentVariableIsSet(kept))
            environment.insert(QLatin1String(kept), qEnvironmentVariable(kept));
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(CYCLORA_PROGRAM_PATH),
                  verbose ? QStringList{QStringLiteral("--verbose")} : QStringList());
    QVERIFY(program.waitForStarted(kWaitMs));

    // A first start makes the run history, which a user is told of; then the
    // window is up. The session ends as at a logout.
    const QByteArray upgrade =
        "cyclora.record: Run history schema 0 -> " + QByteArray::number(RunDatabase::kSchemaVersion);
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT((output += program.readAll()).contains(upgrade) || program.state() == QProcess::NotRunning,
                             kWaitMs);
    program.terminate();
    QVERIFY(program.waitForFinished(kWaitMs));
    output += program.readAll();
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, output.constData());

    QStringList ours;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("cyclora."))
            ours << QString::fromUtf8(line);
    }
    if (verbose) {
        QVERIFY2(ours.size() > 1, output.constData());
        // The window's first trace line, where it found the example library.
        QVERIFY2(output.contains("cyclora.app:  Example folder"), output.constData());
    } else {
        QCOMPARE(ours, QStringList{QString::fromLatin1(upgrade)});
    }
}

QTEST_GUILESS_MAIN(CycloraTerminalTest)
#include "CycloraTerminalTest.moc"
