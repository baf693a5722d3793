// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What the program was asked for on its command line: a window (perhaps with
// library files to import), its help, its version, or nothing it understands.
// Every option is declared here, in the constructor, and read through one
// accessor. Widget-free, so that the answers that need no window can be given
// before the windowing system is touched.
class CommandLine
{
    Q_DECLARE_TR_FUNCTIONS(CommandLine)

public:
    enum class Action
    {
        OpenWindow,
        ShowHelp,
        ShowVersion,
        // An unknown option or a missing value: errorText() says which.
        Refuse,
    };

    // Exit status for a command line the program does not understand.
    static constexpr int kUsageExitStatus = 2;
    // The rule that --verbose adds: every category's trace lines.
    static constexpr char kVerboseRules[] = "cyclora.*.debug=true";

    // The option descriptions are translated here: construct it once the
    // translations are installed.
    CommandLine();

    // Reads `arguments`, the program's name first. Library files named by a
    // relative path are taken from `workingFolder`.
    void parse(const QStringList &arguments, const QString &workingFolder);

    Action action() const { return m_action; }
    QString errorText() const { return m_error; }
    bool verbose() const;
    // The lab's broker for this start (`--lab-broker URL`); empty when not given.
    bool labBrokerGiven() const;
    QString labBrokerUrl() const;
    // The library files to import, as absolute paths, in the order given.
    QStringList libraryFiles() const { return m_libraryFiles; }

    // True when a window can be tried: the environment or the command line
    // names a display, or a platform plugin is asked for.
    bool namesDisplay(const QProcessEnvironment &environment) const;

    // Needs a QCoreApplication, which gives the program's name for the usage line.
    QString helpText() const;
    static QString versionText();

    // The program's arguments as Qt would read them, for parsing before any
    // application object exists.
    static QStringList argumentsOf(int argc, char *argv[]);

private:
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
    QCommandLineOption m_verbose;
    QCommandLineOption m_labBroker;
    // Qt's own options (-platform, -display, -style, ...), accepted and left for
    // the application object, which reads them from the same arguments.
    QList<QCommandLineOption> m_qtOptions;
    Action m_action = Action::OpenWindow;
    QString m_error;
    QStringList m_libraryFiles;
};
