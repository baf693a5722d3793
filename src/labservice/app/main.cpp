// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "labservice/LabHttpServer.h"
#include "labservice/LabLiveState.h"
#include "labservice/LabRetention.h"
#include "labservice/LabService.h"
#include "labservice/LabServiceLogging.h"
#include "labservice/LabServiceOptions.h"
#include "labservice/LabStore.h"
#include "labservice/LabWebhooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QTextStream>
#include <QTranslator>

#include <csignal>
#include <unistd.h>

namespace {

constexpr char kProgramName[] = "cyclora-lab";
constexpr int kUsageExitStatus = 2;
constexpr int kFailureExitStatus = 1;
// How often runs with missing states are looked at, in milliseconds, in place
// of the service's own interval: tests that take a run through restarts set it short.
constexpr char kGapCheckVariable[] = "CYCLORA_LAB_GAP_CHECK_MS";

// The catalogues of the program's texts: beside the program in its build
// folder, and where the lab package installs them (/usr/share/cyclora-lab/translations).
constexpr char kCatalogueName[] = "cyclora";
constexpr char kQtCatalogueName[] = "qtbase";
constexpr char kCatalogueSeparator[] = "_";
constexpr char kCatalogueSuffix[] = ".qm";
const char *const kCatalogueFolders[] = {"translations", "../share/cyclora-lab/translations"};

int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    // Only write() may be called here; the event loop reads the byte and quits.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

// SIGTERM (systemd's stop) and SIGINT (Ctrl+C) end the service through its event
// loop, so that it leaves the broker and the database cleanly.
void quitOnTerminationSignals(QCoreApplication &application)
{
    if (::pipe(g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[0], &byte, 1);
        qCInfo(lcLabService) << "Stopping";
        QCoreApplication::quit();
    });
    std::signal(SIGTERM, onTerminationSignal);
    std::signal(SIGINT, onTerminationSignal);
}

// The command line's answers and refusals in the user's language, as the
// desktop gives its own; the log lines stay as they are. English, the language
// the texts are written in, wins over any later language of the user's.
void installCatalogues(QTranslator &cyclora, QTranslator &qt)
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    for (const QString &name : QLocale::system().uiLanguages()) {
        const QLocale candidate(name);
        if (candidate.language() == QLocale::English)
            return;
        for (const char *folder : kCatalogueFolders) {
            if (cyclora.load(candidate, QLatin1String(kCatalogueName), QLatin1String(kCatalogueSeparator),
                             programFolder.filePath(QLatin1String(folder)), QLatin1String(kCatalogueSuffix))) {
                QCoreApplication::installTranslator(&cyclora);
                // Qt's own texts of the command line: "Usage:", "Options:", an unknown option.
                if (qt.load(QLocale(cyclora.language()), QLatin1String(kQtCatalogueName),
                            QLatin1String(kCatalogueSeparator), QLibraryInfo::location(QLibraryInfo::TranslationsPath),
                            QLatin1String(kCatalogueSuffix)))
                    QCoreApplication::installTranslator(&qt);
                return;
            }
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(kProgramName));
    QTranslator cyclora;
    QTranslator qt;
    installCatalogues(cyclora, qt);
    QTextStream out(stdout);
    QTextStream err(stderr);

    const LabServiceOptions options = LabServiceOptions::parse(
        QCoreApplication::arguments(), qEnvironmentVariable(LabServiceOptions::kPasswordVariable));
    if (options.outcome == LabServiceOptions::Outcome::Answered) {
        out << options.text;
        return 0;
    }
    if (options.outcome == LabServiceOptions::Outcome::Refused) {
        err << kProgramName << ": " << options.text << '\n';
        return kUsageExitStatus;
    }

    if (!options.configFile.isEmpty())
        qCInfo(lcLabService).noquote() << "Read the settings of" << options.configFile;

    LabStore store{QLatin1String(kProgramName)};
    if (!store.open(options.store)) {
        err << kProgramName << ": "
            << QCoreApplication::translate("LabServiceMain", "the lab database cannot be used: %1")
                   .arg(store.errorText())
            << '\n';
        return kFailureExitStatus;
    }
    qCInfo(lcLabService).noquote() << "Keeping the lab's runs in" << options.store.description();

    LabRetention retention(&store, options.keepDays);
    if (options.keepDays > 0)
        retention.start();

    LabLiveState live;
    LabHttpServer::Access access;
    access.token = options.token;
    access.tlsCertFile = options.tlsCertFile;
    access.tlsKeyFile = options.tlsKeyFile;
    LabHttpServer http(options.store, &live, access);
    QString error;
    if (!http.listen(options.listenAddress, options.listenPort, &error)) {
        err << kProgramName << ": " << error << '\n';
        return kFailureExitStatus;
    }
    LabWebhooks webhooks(&store, options.webhooks);
    if (!webhooks.start()) {
        err << kProgramName << ": the lab database cannot keep the webhooks: " << store.errorText() << '\n';
        return kFailureExitStatus;
    }
    LabService service(&store, &live);
    bool gapIntervalSet = false;
    const int gapInterval = qEnvironmentVariableIntValue(kGapCheckVariable, &gapIntervalSet);
    if (gapIntervalSet && gapInterval > 0)
        service.setGapCheckInterval(gapInterval);
    QObject::connect(&service, &LabService::eventsRecorded, &webhooks, &LabWebhooks::tellNew);
    service.setGroup(options.group);
    const QString clientId = options.brokerClientId(QSysInfo::machineHostName());
    if (!options.group.isEmpty())
        qCInfo(lcLabService).noquote() << "Sharing the runs' states with group" << options.group << "as" << clientId;
    service.start(options.broker, clientId);
    quitOnTerminationSignals(application);

    const int status = QCoreApplication::exec();
    service.stop();
    webhooks.stop();
    http.stop();
    return status;
}
