#include "app/Constants.h"
#include "app/KeepAwake.h"
#include "app/PCRGui.h"
#include "app/StartUp.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(cyclora);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QLatin1String(Cyclora::kApplicationName));
    QApplication::setOrganizationName(QLatin1String(Cyclora::kOrganisationName));
    QApplication::setOrganizationDomain(QLatin1String(Cyclora::kOrganisationDomain));
    application.setStyleSheet(StartUp::applicationStyleSheet());

    KeepAwake keepAwake;
    keepAwake.request();

    int exitCode = 0;
    {
        PCRGui window(nullptr, Qt::WindowFlags(), QApplication::applicationDirPath());
        window.show();
        if (QScreen *screen = window.screen())
            window.move(StartUp::centredPosition(screen->availableGeometry(), window.size()));
        exitCode = QApplication::exec();
    }
    return exitCode;
}
