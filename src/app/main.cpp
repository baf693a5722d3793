// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "library/WorkingLibrary.h"
#include "ui/app/CommandLine.h"
#include "ui/app/FocusMarker.h"
#include "ui/app/ImageButtonStyle.h"
#include "ui/app/KeepAwake.h"
#include "ui/app/LabBrokerOption.h"
#include "ui/app/LabLinkController.h"
#include "ui/app/PCRGui.h"
#include "ui/app/SingleInstance.h"
#include "ui/app/StartUp.h"
#include "ui/app/TerminationSignalWatcher.h"
#include "ui/app/Translations.h"
#include "ui/common/Constants.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLocale>
#include <QLoggingCategory>
#include <QScreen>
#include <QTextStream>

#include <unistd.h>

namespace {

// The program ends with this status when it cannot open a window.
constexpr int kNoDisplayExitStatus = 1;

QString noDisplayText()
{
    return QCoreApplication::translate("main", "Cyclora needs a graphical session (X11 or Wayland), and none was "
                                               "found: start it from the desktop.");
}

void setIdentity()
{
    QCoreApplication::setApplicationName(QLatin1String(Cyclora::kApplicationName));
    QCoreApplication::setOrganizationName(QLatin1String(Cyclora::kOrganisationName));
    QCoreApplication::setOrganizationDomain(QLatin1String(Cyclora::kOrganisationDomain));
}

// Help, version, a command line it does not understand and a missing display
// are answered in the terminal, without touching the windowing system.
int answerInTerminal(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    setIdentity();
    Translations translations;
    translations.install(QLocale::system());
    CommandLine commandLine;
    commandLine.parse(QCoreApplication::arguments(), QDir::currentPath());
    QTextStream out(stdout);
    QTextStream err(stderr);
    switch (commandLine.action()) {
    case CommandLine::Action::ShowHelp:
        out << commandLine.helpText();
        return 0;
    case CommandLine::Action::ShowVersion:
        out << CommandLine::versionText() << '\n';
        return 0;
    case CommandLine::Action::Refuse:
        err << commandLine.errorText() << '\n'
            << QCoreApplication::translate("main", "Try \"%1 --help\".").arg(QCoreApplication::arguments().constFirst())
            << '\n';
        return CommandLine::kUsageExitStatus;
    case CommandLine::Action::OpenWindow:
        break;
    }
    err << noDisplayText() << '\n';
    return kNoDisplayExitStatus;
}

// A display that is named but cannot be opened (a server gone, a session of
// another user) makes Qt end the program with a core dump while the
// application object is made. This says why in one line and ends it plainly.
QtMessageHandler g_handlerBeforeWindowing = nullptr;

void endWithoutDisplay(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtFatalMsg) {
        g_handlerBeforeWindowing(type, context, text);
        return;
    }
    const QByteArray line = noDisplayText().toLocal8Bit() + '\n';
    if (::write(STDERR_FILENO, line.constData(), static_cast<size_t>(line.size())) < 0) {
        // Nothing more can be said.
    }
    ::_exit(kNoDisplayExitStatus);
}

} // namespace

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(cyclora);

    {
        CommandLine commandLine;
        commandLine.parse(CommandLine::argumentsOf(argc, argv), QDir::currentPath());
        if (commandLine.action() != CommandLine::Action::OpenWindow ||
            !commandLine.namesDisplay(QProcessEnvironment::systemEnvironment()))
            return answerInTerminal(argc, argv);
    }

    // On a screen scaled by 150 % or 200 % the window keeps its layout in device-independent pixels, and
    // pictures come from their "@2x" twins rather than being blown up.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    g_handlerBeforeWindowing = qInstallMessageHandler(endWithoutDisplay);
    QApplication application(argc, argv);
    qInstallMessageHandler(g_handlerBeforeWindowing);
    // The user's language, when Cyclora speaks it; English otherwise.
    Translations translations;
    translations.install(QLocale::system());
    setIdentity();
    // Ties the window to the installed desktop entry and its icon.
    QApplication::setDesktopFileName(QLatin1String(Cyclora::kDesktopEntryId));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Resources/winIcon.ico")));
    QApplication::setStyle(new ImageButtonStyle);
    application.setStyleSheet(StartUp::applicationStyleSheet());

    CommandLine commandLine;
    commandLine.parse(QApplication::arguments(), QDir::currentPath());
    if (commandLine.verbose())
        QLoggingCategory::setFilterRules(QLatin1String(CommandLine::kVerboseRules));
    const LabBrokerOption labBroker =
        commandLine.labBrokerGiven() ? LabBrokerOption::fromUrl(commandLine.labBrokerUrl()) : LabBrokerOption();

    // Before anything reads the library or opens a machine.
    SingleInstance instance(WorkingLibrary::defaultFolderPath(), SingleInstance::defaultSocketPath());
    const bool acquired = instance.acquire();
    if (!acquired && labBroker.given) {
        QTextStream(stderr) << LabBrokerOption::alreadyRunningText() << '\n';
        return LabBrokerOption::kAlreadyRunningExitCode;
    }
    if (!acquired) {
        const bool reached = instance.activateRunning(commandLine.libraryFiles());
        QTextStream(stderr) << instance.errorText() << ' '
                            << (reached ? (commandLine.libraryFiles().isEmpty()
                                               ? QObject::tr("Its window was brought to the front.")
                                               : QObject::tr("Its window was brought to the front to import the "
                                                             "files."))
                                        : QObject::tr("It did not answer."))
                            << '\n';
        return reached ? 0 : 1;
    }

    KeepAwake keepAwake;
    keepAwake.request();
    FocusMarker focusMarker;

    int exitCode = 0;
    {
        // A logout, a shutdown or Ctrl+C closes the window as the user would, so
        // that the working library is written before the program ends. Caught
        // from before the window is made: one that comes while it reads the
        // library waits for the event loop.
        TerminationSignalWatcher signalWatcher;
        PCRGui window(nullptr, Qt::WindowFlags(), QApplication::applicationDirPath());
        QObject::connect(&signalWatcher, &TerminationSignalWatcher::terminationRequested, &window,
                         [&window] { window.closeForSessionEnd(); });
        QObject::connect(&instance, &SingleInstance::activationRequested, &window,
                         [&window] { window.bringToFront(); });
        QObject::connect(&instance, &SingleInstance::importRequested, &window, &PCRGui::importLibraryFiles);
        if (labBroker.isValid())
            window.startLabLink(labBroker.settings);
        else if (labBroker.given)
            window.showLabLinkProblem(labBroker.error);
        else
            window.labLinkController()->startFromSettings();
        if (labBroker.given && !labBroker.isValid())
            QTextStream(stderr) << labBroker.error << '\n';
        window.show();
        // A restored place has been fitted to the screens already.
        if (QScreen *screen = window.screen(); screen && !window.restoredPlacement()) {
            // The frame is known once the window manager has taken the window; until then it counts as none.
            const QRect inner = window.geometry();
            const QRect outer = window.frameGeometry();
            const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                                 outer.bottom() - inner.bottom());
            const QRect placed =
                StartUp::startGeometry(screen->availableGeometry(), window.size(),
                                       window.minimumSizeHint().expandedTo(window.minimumSize()), frame);
            window.resize(placed.size());
            window.move(placed.topLeft() - QPoint(frame.left(), frame.top()));
        }
        // Once the window is up, so that an error about a file shows over it.
        const QStringList libraryFiles = commandLine.libraryFiles();
        if (!libraryFiles.isEmpty())
            QMetaObject::invokeMethod(
                &window, [&window, libraryFiles] { window.importLibraryFiles(libraryFiles); }, Qt::QueuedConnection);
        exitCode = QApplication::exec();
    }
    return exitCode;
}
