// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "labservice/LabHttpServer.h"
#include "labservice/LabLiveState.h"
#include "labservice/LabRetention.h"
#include "labservice/LabService.h"
#include "labservice/LabServiceLogging.h"
#include "labservice/LabServiceOptions.h"
#include "labservice/LabStore.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QTextStream>

#include <csignal>
#include <unistd.h>

namespace {

constexpr char kProgramName[] = "cyclora-lab";
constexpr int kUsageExitStatus = 2;
constexpr int kFailureExitStatus = 1;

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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(kProgramName));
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
        err << kProgramName << ": the lab database cannot be used: " << store.errorText() << '\n';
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
    LabService service(&store, &live);
    service.setGroup(options.group);
    const QString clientId = options.brokerClientId(QSysInfo::machineHostName());
    if (!options.group.isEmpty())
        qCInfo(lcLabService).noquote() << "Sharing the runs' states with group" << options.group << "as" << clientId;
    service.start(options.broker, clientId);
    quitOnTerminationSignals(application);

    const int status = QCoreApplication::exec();
    service.stop();
    http.stop();
    return status;
}
