// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/CommandLine.h"

#include "CycloraVersion.h"

#include <QDir>

namespace {

// Qt's own options, read by the application object from the same arguments.
const char *const kQtValueOptions[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "name",
    "title",       "geometry",           "icon",          "style",   "stylesheet",
};
// Flags that take no value. Like the value options above, they are declared only so that the
// parser accepts them rather than refusing them as unknown.
const char *const kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

// Read back by name in namesDisplay(), through the hidden options declared for them.
constexpr char kPlatformOption[] = "platform";
constexpr char kDisplayOption[] = "display";

// The environment that names a display or the platform plugin to use.
constexpr char kX11DisplayVariable[] = "DISPLAY";
constexpr char kWaylandDisplayVariable[] = "WAYLAND_DISPLAY";
constexpr char kPlatformVariable[] = "QT_QPA_PLATFORM";

// A Qt option that the parser accepts but the help leaves out. Giving it a value name makes the
// parser take the next argument as its value, so "-style Fusion" is one option and not an option
// plus a library file.
QCommandLineOption hiddenOption(const QString &name, bool takesValue)
{
    QCommandLineOption option(name);
    if (takesValue)
        option.setValueName(QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

} // namespace

// Every option must be added to m_parser before parse() runs; isSet() and value() later look them
// up through these same members.
CommandLine::CommandLine()
    : m_help({QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
             tr("Shows this help on the command-line options and exits.")),
      m_version(QStringLiteral("version"), tr("Shows the version and exits.")),
      m_verbose({QStringLiteral("v"), QStringLiteral("verbose")},
                tr("Writes the trace lines of every part of the program to the terminal.")),
      m_labBroker(QStringLiteral("lab-broker"),
                  tr("Publishes this start's machines and runs to the lab's MQTT broker at URL "
                     "(mqtt://[user@]host[:port] or mqtts://...), with the password from CYCLORA_LAB_PASSWORD."),
                  QStringLiteral("URL"))
{
    // Qt's options are single-dash words, such as -platform; so are ours, -v and -h.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.setApplicationDescription(tr("Controls PCR thermal cyclers attached over USB and keeps a library of "
                                          "their protocols."));
    m_parser.addOption(m_help);
    m_parser.addOption(m_version);
    m_parser.addOption(m_verbose);
    m_parser.addOption(m_labBroker);
    // Shown in the help only; any number of files is accepted, none included.
    m_parser.addPositionalArgument(QStringLiteral("FILE.plf"),
                                   tr("Library files to import. If Cyclora is already running, its window comes to "
                                      "the front and imports them."),
                                   QStringLiteral("[FILE.plf...]"));
    for (const char *name : kQtValueOptions)
        m_qtOptions << hiddenOption(QLatin1String(name), true);
    for (const char *name : kQtFlagOptions)
        m_qtOptions << hiddenOption(QLatin1String(name), false);
    m_parser.addOptions(m_qtOptions);
}

void CommandLine::parse(const QStringList &arguments, const QString &workingFolder)
{
    // Both are cleared on every call, so a second parse never keeps the files or error of the
    // first; m_action is set on every path below.
    m_error.clear();
    m_libraryFiles.clear();
    // On a refusal the file list stays empty and errorText() carries the parser's message.
    if (!m_parser.parse(arguments)) {
        m_action = Action::Refuse;
        m_error = m_parser.errorText();
        return;
    }
    // Help wins over version when both are given, and either wins over the window; the files are
    // still collected in those cases.
    if (m_parser.isSet(m_help))
        m_action = Action::ShowHelp;
    else if (m_parser.isSet(m_version))
        m_action = Action::ShowVersion;
    else
        m_action = Action::OpenWindow;
    const QDir folder(workingFolder);
    // Relative names are resolved against workingFolder, not the process's current folder, and
    // cleanPath folds "." and "..": "../a.plf" from "/home/x" becomes "/home/a.plf".
    for (const QString &file : m_parser.positionalArguments())
        m_libraryFiles << QDir::cleanPath(folder.absoluteFilePath(file));
}

bool CommandLine::verbose() const
{
    return m_parser.isSet(m_verbose);
}

bool CommandLine::labBrokerGiven() const
{
    return m_parser.isSet(m_labBroker);
}

QString CommandLine::labBrokerUrl() const
{
    return m_parser.value(m_labBroker);
}

bool CommandLine::namesDisplay(const QProcessEnvironment &environment) const
{
    // A variable that is set but empty counts as not set.
    for (const char *variable : {kX11DisplayVariable, kWaylandDisplayVariable, kPlatformVariable}) {
        if (!environment.value(QLatin1String(variable)).isEmpty())
            return true;
    }
    // Otherwise a non-empty -platform or -display value counts; value() of an option that was not
    // given is empty.
    return !m_parser.value(QLatin1String(kPlatformOption)).isEmpty() ||
           !m_parser.value(QLatin1String(kDisplayOption)).isEmpty();
}

QString CommandLine::helpText() const
{
    return m_parser.helpText();
}

QString CommandLine::versionText()
{
    return QCoreApplication::applicationName() + QLatin1Char(' ') + QLatin1String(Cyclora::kVersionText);
}

QStringList CommandLine::argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    // argv[0], the program's name, stays first, as parse() expects.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}
