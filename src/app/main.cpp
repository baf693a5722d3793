// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "library/WorkingLibrary.h"
#include "ui/app/FocusMarker.h"
#include "ui/app/ImageButtonStyle.h"
#include "ui/app/KeepAwake.h"
#include "ui/app/PCRGui.h"
#include "ui/app/SingleInstance.h"
#include "ui/app/StartUp.h"
#include "ui/app/TerminationSignalWatcher.h"
#include "ui/app/Translations.h"
#include "ui/common/Constants.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QScreen>
#include <QTextStream>

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(cyclora);

    // On a screen scaled by 150 % or 200 % the window keeps its layout in device-independent pixels, and
    // pictures come from their "@2x" twins rather than being blown up.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication application(argc, argv);
    // The user's language, when Cyclora speaks it; English otherwise.
    Translations translations;
    translations.install(QLocale::system());
    QApplication::setApplicationName(QLatin1String(Cyclora::kApplicationName));
    QApplication::setOrganizationName(QLatin1String(Cyclora::kOrganisationName));
    QApplication::setOrganizationDomain(QLatin1String(Cyclora::kOrganisationDomain));
    // Ties the window to the installed desktop entry and its icon.
    QApplication::setDesktopFileName(QLatin1String(Cyclora::kDesktopEntryId));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Resources/winIcon.ico")));
    QApplication::setStyle(new ImageButtonStyle);
    application.setStyleSheet(StartUp::applicationStyleSheet());

    // Before anything reads the library or opens a machine.
    SingleInstance instance(WorkingLibrary::defaultFolderPath(), SingleInstance::defaultSocketPath());
    if (!instance.acquire()) {
        const bool reached = instance.activateRunning();
        QTextStream(stderr) << instance.errorText() << ' '
                            << (reached ? QObject::tr("Its window was brought to the front.")
                                        : QObject::tr("It did not answer."))
                            << '\n';
        return reached ? 0 : 1;
    }

    KeepAwake keepAwake;
    keepAwake.request();
    FocusMarker focusMarker;

    int exitCode = 0;
    {
        PCRGui window(nullptr, Qt::WindowFlags(), QApplication::applicationDirPath());
        // A logout, a shutdown or Ctrl+C closes the window as the user would, so
        // that the working library is written before the program ends.
        TerminationSignalWatcher signalWatcher;
        QObject::connect(&signalWatcher, &TerminationSignalWatcher::terminationRequested, &window,
                         [&window] { window.closeForSessionEnd(); });
        QObject::connect(&instance, &SingleInstance::activationRequested, &window,
                         [&window] { window.bringToFront(); });
        window.show();
        if (QScreen *screen = window.screen())
            window.move(StartUp::centredPosition(screen->availableGeometry(), window.size()));
        exitCode = QApplication::exec();
    }
    return exitCode;
}
