// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The lab service under a facility's load. Starts Debian's mosquitto on a free
// port, the database (an SQLite file, or a throwaway PostgreSQL server) and the
// real cyclora-lab (or several, sharing the writing with --group), then
// publishes as 100 PCs with 16 machines each, one state a second per machine,
// as the desktop's lab link does, and reports:
//   - whether the service keeps up (states written against published, the
//     backlog when the publishing ends);
//   - its share of a core and its resident memory over the run;
//   - the delay from publishing to the lab page's live stream;
//   - that the database holds every state exactly once;
//   - the size of the database per state and per day at this rate;
// and whether each target is met. Run by hand; the machine should be otherwise
// quiet, and the report gives its load.

#include "LabBenchDatabase.h"
#include "LabLiveWatcher.h"
#include "LabLoadGenerator.h"
#include "LabServiceSampler.h"
#include "lab/MosquittoBroker.h"
#include "labservice/PostgresServer.h"

#include <httplib.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

#include <unistd.h>

namespace {

// With the defaults, 100 PCs × 16 machines publish 1600 states a second for 600 s, 960,000 states
// in all; each value can be changed on the command line.
constexpr int kDefaultPcs = 100;
constexpr int kDefaultMachines = 16;
constexpr int kDefaultSeconds = 600;
constexpr int kDefaultSampleSeconds = 5;
// After the publishing ends, the backlog is given this long to drain.
constexpr int kDefaultDrainSeconds = 120;
// The memory of the first minute (or fifth of a shorter run) is the service settling in.
constexpr int kMaxWarmUpSeconds = 60;
// The divisor that sets the warm-up of a run shorter than five times kMaxWarmUpSeconds.
constexpr int kWarmUpShare = 5;
// Bounds each start-up wait: the PCs' connections, each instance's subscription and the stored
// runs. kStopTimeoutMs bounds each wait for a process to stop and the --help probe.
constexpr int kStartTimeoutMs = 60000;
constexpr int kStopTimeoutMs = 30000;
// How often waitFor checks its condition again, running the event loop in between.
constexpr int kPollMs = 100;
// The page's last updates are awaited this long after the publishing ends.
constexpr int kLastUpdatesMs = 3000;
// Passed with --group only when more than one instance shares the writing.
constexpr char kGroup[] = "bench";
constexpr char kDatabaseName[] = "lab";
constexpr qint64 kSecondsPerDay = 86400;
constexpr double kBytesPerGigabyte = 1e9;
constexpr double kMsPerSecond = 1000.0;

// The targets.
// Keeping up: when the publishing ends, no more waits to be written than this many seconds of the load.
constexpr double kKeepUpSeconds = 2.0;
// Each instance's processor seconds over the publishing's wall time must stay below this share of
// one core.
constexpr double kMaxCoreShare = 0.25;
// Flat: the growth fitted over the run after the warm-up is at most this share of the mean, or this many MiB.
constexpr double kFlatGrowthShare = 0.05;
constexpr double kFlatGrowthMiB = 2.0;
// The 99th-percentile delay from publishing to the live stream must be under this.
constexpr double kMaxP99DelayMs = 1000.0;

// The settings after parseOptions has checked them; every field but the flags is overwritten by
// the parsed value, which falls back to the option's default.
struct Options
{
    int pcs = kDefaultPcs;
    int machines = kDefaultMachines;
    int seconds = kDefaultSeconds;
    int sampleSeconds = kDefaultSampleSeconds;
    int drainSeconds = kDefaultDrainSeconds;
    bool postgres = false;
    int instances = 1;
    QString program;
    bool keep = false;
};

// Runs the event loop in kPollMs slices until done() holds or timeoutMs has passed, so broker
// connections, the generator's ticks and timers keep working while main waits. Returns false on
// timeout.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        // A fresh loop for each slice; the single shot quits it after kPollMs, whatever else
        // happened.
        QEventLoop loop;
        QTimer::singleShot(kPollMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Any connection failure, non-200 status or non-object body yields an empty object, which callers
// read as "not yet".
QJsonObject getJson(int port, const char *path)
{
    httplib::Client client("127.0.0.1", port);
    const httplib::Result result = client.Get(path);
    if (!result || result->status != 200)
        return QJsonObject();
    return QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
}

// A service that doesn't answer counts 0 PCs online, so waitFor keeps polling it.
int onlinePcs(int port)
{
    int online = 0;
    for (const auto &pc : getJson(port, "/api/v1/pcs").value(QStringLiteral("pcs")).toArray())
        online += pc.toObject().value(QStringLiteral("online")).toBool() ? 1 : 0;
    return online;
}

// A one-item page keeps the answer small, since only "total" is read. It gives -1 when the service
// doesn't answer or the field is absent, and -1 never equals a run count.
qint64 storedRuns(int port)
{
    const QJsonObject runs = getJson(port, "/api/v1/runs?per_page=1");
    return runs.contains(QStringLiteral("total")) ? qint64(runs.value(QStringLiteral("total")).toDouble()) : -1;
}

// The first three space-separated fields of /proc/loadavg, the 1, 5 and 15 minute averages;
// "unknown" if the file can't be read.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// Nearest rank: the index is ceil(share × n) − 1, capped at the last element. With 200 delays,
// 0.99 gives 198 − 1 = 197, and 1.0 gives the maximum. The vector is taken by value, so the
// caller's stays unsorted. Empty input gives NaN, which fails p99 < target.
double percentile(std::vector<double> sorted, double share)
{
    if (sorted.empty())
        return std::nan("");
    std::sort(sorted.begin(), sorted.end());
    const size_t index = std::min(sorted.size() - 1, size_t(std::ceil(share * double(sorted.size()))) - 1);
    return sorted.at(index);
}

// The least-squares slope of y over x.
double slope(const std::vector<double> &x, const std::vector<double> &y)
{
    // Fewer than two points, or all x equal, give slope 0, so the growth computed from it is 0 and
    // counts as flat.
    const double n = double(x.size());
    if (x.size() < 2)
        return 0.0;
    const double meanX = std::accumulate(x.begin(), x.end(), 0.0) / n;
    const double meanY = std::accumulate(y.begin(), y.end(), 0.0) / n;
    double covariance = 0.0;
    double variance = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        covariance += (x[i] - meanX) * (y[i] - meanY);
        variance += (x[i] - meanX) * (x[i] - meanX);
    }
    return variance > 0.0 ? covariance / variance : 0.0;
}

const char *verdict(bool met)
{
    return met ? "met" : "not met";
}

// On a bad value it prints the reason and returns nullopt: a non-integer or too small count, an
// unknown database kind, or several instances on SQLite. process() handles --help itself and
// exits.
std::optional<Options> parseOptions(const QCoreApplication &application)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The lab service under a facility's load."));
    parser.addHelpOption();
    const QCommandLineOption seconds(QStringLiteral("duration"),
                                     QStringLiteral("Seconds of publishing (default %1).").arg(kDefaultSeconds),
                                     QStringLiteral("seconds"), QString::number(kDefaultSeconds));
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("sqlite (default) or postgres, a throwaway server."),
                                      QStringLiteral("kind"), QStringLiteral("sqlite"));
    const QCommandLineOption instances(
        QStringLiteral("instances"),
        QStringLiteral("Service instances sharing the writing with --group (more than one needs postgres)."),
        QStringLiteral("count"), QStringLiteral("1"));
    const QCommandLineOption pcs(QStringLiteral("pcs"), QStringLiteral("PCs (default %1).").arg(kDefaultPcs),
                                 QStringLiteral("count"), QString::number(kDefaultPcs));
    const QCommandLineOption machines(QStringLiteral("machines"),
                                      QStringLiteral("Machines per PC (default %1).").arg(kDefaultMachines),
                                      QStringLiteral("count"), QString::number(kDefaultMachines));
    const QCommandLineOption sample(QStringLiteral("sample"),
                                    QStringLiteral("Seconds between samples (default %1).").arg(kDefaultSampleSeconds),
                                    QStringLiteral("seconds"), QString::number(kDefaultSampleSeconds));
    const QCommandLineOption drain(
        QStringLiteral("drain"),
        QStringLiteral("Seconds the backlog may take after the end (default %1).").arg(kDefaultDrainSeconds),
        QStringLiteral("seconds"), QString::number(kDefaultDrainSeconds));
    // The default program is the path in the LAB_SERVICE_PATH macro.
    const QCommandLineOption program(QStringLiteral("service"), QStringLiteral("The cyclora-lab to run."),
                                     QStringLiteral("path"), QStringLiteral(LAB_SERVICE_PATH));
    const QCommandLineOption keep(QStringLiteral("keep"), QStringLiteral("Keeps the temporary folder."));
    parser.addOptions({seconds, database, instances, pcs, machines, sample, drain, program, keep});
    parser.process(application);

    Options options;
    // Reads one option as an int of at least `lowest` and names the option when it isn't. Drain
    // may be 0, so there's no waiting; every other count must be at least 1.
    const auto whole = [&](const QCommandLineOption &option, int lowest, int *value) {
        bool ok = false;
        *value = parser.value(option).toInt(&ok);
        if (ok && *value >= lowest)
            return true;
        std::fprintf(stderr, "--%s must be a whole number from %d\n", qPrintable(option.names().constFirst()), lowest);
        return false;
    };
    // The || chain stops at the first bad option, so only one error is printed.
    if (!whole(seconds, 1, &options.seconds) || !whole(instances, 1, &options.instances) ||
        !whole(pcs, 1, &options.pcs) || !whole(machines, 1, &options.machines) ||
        !whole(sample, 1, &options.sampleSeconds) || !whole(drain, 0, &options.drainSeconds))
        return std::nullopt;
    const QString kind = parser.value(database);
    if (kind != QLatin1String("sqlite") && kind != QLatin1String("postgres")) {
        std::fprintf(stderr, "--database must be sqlite or postgres\n");
        return std::nullopt;
    }
    options.postgres = kind == QLatin1String("postgres");
    // Several instances write into one database, which is only allowed with PostgreSQL.
    if (options.instances > 1 && !options.postgres) {
        std::fprintf(stderr, "several instances share a PostgreSQL database: add --database postgres\n");
        return std::nullopt;
    }
    options.program = parser.value(program);
    options.keep = parser.isSet(keep);
    return options;
}

// Whether this cyclora-lab takes --group, which several instances need.
bool takesGroup(const QString &program)
{
    // Looks for "--group" in the program's standard output for --help. A program that doesn't
    // finish within kStopTimeoutMs, or prints its help elsewhere, counts as not taking it.
    QProcess help;
    help.start(program, {QStringLiteral("--help")});
    return help.waitForFinished(kStopTimeoutMs) && help.readAllStandardOutput().contains("--group");
}

// One running service: the process, owned so it is destroyed with the vector, and the HTTP port it
// listens on.
struct Instance
{
    std::unique_ptr<QProcess> process;
    int port = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // A hundred PCs connecting would fill the report with the lab link's notes.
    QLoggingCategory::setFilterRules(QStringLiteral("cyclora.lab.info=false"));
    // Exit code 2 is for bad arguments, 1 for failures while running.
    const std::optional<Options> parsed = parseOptions(application);
    if (!parsed)
        return 2;
    const Options &options = *parsed;
    if (options.instances > 1 && !takesGroup(options.program)) {
        std::fprintf(stderr, "%s has no --group option: several instances cannot share the writing\n",
                     qPrintable(options.program));
        return 2;
    }

    // QTemporaryDir replaces the XXXXXX with a unique suffix. With --keep, the logs and the SQLite
    // file outlive the run.
    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("cyclora-lab-bench-XXXXXX")));
    folder.setAutoRemove(!options.keep);
    MosquittoBroker broker;
    if (!broker.start()) {
        std::fprintf(stderr, "mosquitto could not be started\n");
        return 1;
    }
    // Declared whatever the database kind, so it lives as long as main, but only started with
    // --database postgres.
    PostgresServer postgres;
    // The SQLite file in the temporary folder, unless createDatabase fills `store` with the
    // server's details. The sampler and the final checks use this same `store`.
    LabStoreSettings store = LabStoreSettings::sqlite(folder.filePath(QStringLiteral("lab.sqlite")));
    QString databaseArgument = store.path;
    if (options.postgres) {
        QString error;
        if (!postgres.start(&error) || !postgres.createDatabase(QLatin1String(kDatabaseName), &store, &error)) {
            std::fprintf(stderr, "PostgreSQL could not be started: %s\n", qPrintable(error));
            return 1;
        }
        databaseArgument =
            QStringLiteral("postgresql://%1@%2:%3/%4").arg(store.user, store.host).arg(store.port).arg(store.database);
    }

    // 100 × 16 = 1600 states a second. This nominal rate sets the keep-up threshold and the
    // per-day size.
    const double statesPerSecond = double(options.pcs) * options.machines;
    std::printf("Lab service benchmark: %d PCs x %d machines, one state a second each (%.0f states/s), %d s, %s, "
                "%d instance%s\n",
                options.pcs, options.machines, statesPerSecond, options.seconds,
                options.postgres ? "PostgreSQL" : "SQLite", options.instances, options.instances > 1 ? "s" : "");
    std::printf("Load average at the start (1, 5, 15 min): %s on %ld cores\n", qPrintable(loadAverage()),
                ::sysconf(_SC_NPROCESSORS_ONLN));
    std::fflush(stdout);

    std::vector<Instance> instances;
    QVector<qint64> pids;
    // Every service gets XDG_DATA_HOME inside the temporary folder, so whatever it keeps under its
    // data home is removed with the folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.path());
    for (int i = 0; i < options.instances; ++i) {
        Instance instance;
        // Each instance's --listen uses its own free port.
        instance.port = MosquittoBroker::freePort();
        instance.process = std::make_unique<QProcess>();
        instance.process->setProcessEnvironment(environment);
        // Both streams go to one log per instance. Standard error appends, so it doesn't truncate
        // what standard output writes.
        instance.process->setStandardOutputFile(folder.filePath(QStringLiteral("service-%1.log").arg(i + 1)));
        instance.process->setStandardErrorFile(folder.filePath(QStringLiteral("service-%1.log").arg(i + 1)),
                                               QIODevice::Append);
        QStringList arguments{QStringLiteral("--broker"),   QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()),
                              QStringLiteral("--database"), databaseArgument,
                              QStringLiteral("--listen"),   QStringLiteral("127.0.0.1:%1").arg(instance.port)};
        if (options.instances > 1)
            arguments << QStringLiteral("--group") << QLatin1String(kGroup);
        instance.process->start(options.program, arguments);
        // This only confirms the launch; the service being ready is checked later through its HTTP
        // API.
        if (!instance.process->waitForStarted()) {
            std::fprintf(stderr, "%s could not be started\n", qPrintable(options.program));
            return 1;
        }
        // Pids are kept in instance order, and the samples' cpuSeconds and rssMiB are indexed the
        // same way in the report.
        pids.append(instance.process->processId());
        instances.push_back(std::move(instance));
    }

    LabLoadGenerator generator(options.pcs, options.machines);
    LabBrokerSettings brokerSettings;
    brokerSettings.host = QStringLiteral("127.0.0.1");
    brokerSettings.port = broker.port();
    generator.connectAll(brokerSettings);
    // Every PC must be connected before the services are checked, since onlinePcs must reach
    // options.pcs.
    if (!waitFor([&] { return generator.connectedCount() == options.pcs; }, kStartTimeoutMs)) {
        std::fprintf(stderr, "only %d of %d PCs connected to the broker\n", generator.connectedCount(), options.pcs);
        return 1;
    }
    // Each instance shows every PC online once it has subscribed.
    for (const Instance &instance : instances) {
        if (!waitFor([&] { return onlinePcs(instance.port) == options.pcs; }, kStartTimeoutMs)) {
            // On this failure the folder is kept, whatever --keep says, so the log can be read.
            folder.setAutoRemove(false);
            std::fprintf(stderr, "the service on port %d does not show the PCs online (see its log in %s)\n",
                         instance.port, qPrintable(folder.path()));
            return 1;
        }
    }
    // Run summaries go out only once every instance shows every PC online. Only the first instance
    // is asked for the runs, as several instances require one shared PostgreSQL database.
    generator.beginRuns();
    const qint64 runCount = qint64(options.pcs) * options.machines;
    // Equality with pcs × machines means every run's beginning summary is stored; storedRuns
    // returns -1 while the service doesn't answer.
    if (!waitFor([&] { return storedRuns(instances.front().port) == runCount; }, kStartTimeoutMs)) {
        std::fprintf(stderr, "the service did not store the %lld runs' summaries\n", runCount);
        return 1;
    }

    // Delays are measured on the first instance only, from a start time taken before any state is
    // published.
    LabLiveWatcher watcher(instances.front().port);
    watcher.start(QDateTime::currentMSecsSinceEpoch());
    // The sampler calls the lambda from its own thread, which reads the generator's atomic
    // counter. It samples every sampleSeconds × 1000 ms.
    LabServiceSampler sampler(
        pids, store, [&generator] { return generator.publishedStates(); }, options.sampleSeconds * 1000);
    sampler.start();
    // The baseline for rates, processor share and memory; the benchmark's own processor time is
    // read at the same moment.
    const LabServiceSampler::Sample first = sampler.sampleNow();
    const double ownCpuFirst = LabServiceSampler::cpuSecondsOf(::getpid());

    // Blocks until the generator emits finished(). The event loop it runs is what drives the
    // generator's ticks.
    QEventLoop publishing;
    QObject::connect(&generator, &LabLoadGenerator::finished, &publishing, &QEventLoop::quit);
    generator.start(options.seconds);
    publishing.exec();

    // Taken right as the publishing ends, so `wall` is the publishing's length on the sampler's
    // clock.
    const LabServiceSampler::Sample last = sampler.sampleNow();
    const double ownCpuLast = LabServiceSampler::cpuSecondsOf(::getpid());
    const double wall = last.seconds - first.seconds;
    // The end summaries are sent after the last sample, outside the measured window.
    generator.endRuns();
    QElapsedTimer draining;
    draining.start();
    qint64 written = last.written;
    // Waits up to drainSeconds for the database to hold as many states as were published. Each
    // check forces a fresh sample; these fall after `last` and outside the report's window.
    waitFor(
        [&] {
            written = sampler.sampleNow().written;
            return written >= generator.publishedStates();
        },
        options.drainSeconds * 1000);
    const double drainSeconds = double(draining.elapsed()) / kMsPerSecond;
    const bool drained = written >= generator.publishedStates();
    // The condition is never true, so this just waits kLastUpdatesMs for the stream's last events.
    waitFor([] { return false; }, kLastUpdatesMs);
    watcher.stop();
    sampler.stop();
    const QString loadAtEnd = loadAverage();

    // What the database holds, against what was published.
    const qint64 published = generator.publishedStates();
    // -1 marks a count the database couldn't give; it then fails stored == published.
    qint64 stored = -1;
    qint64 duplicates = -1;
    int runsWrong = 0;
    qint64 sizeBytes = -1;
    {
        // Its own connection name, apart from the sampler's and the size check's.
        LabBenchDatabase database(QStringLiteral("lab-bench-check"));
        if (database.open(store)) {
            stored = database.stateCount();
            duplicates = database.duplicateKeys();
            const QHash<QString, LabBenchDatabase::RunStates> held = database.runStates();
            for (const LabLoadGenerator::Run &run : generator.runs()) {
                // Runs are keyed "pc/uuid". A run is counted right only with exactly its published
                // count and seqs from 0 to count − 1: 600 states need count 600, lowest 0 and
                // highest 599.
                const LabBenchDatabase::RunStates states = held.value(run.pc + QLatin1Char('/') + run.uuid);
                if (states.count != run.states || states.lowestSeq != 0 || states.highestSeq != run.states - 1)
                    ++runsWrong;
            }
            // PostgreSQL's size is read here, with the services still running; SQLite's is read
            // below, after they have stopped.
            if (options.postgres)
                sizeBytes = database.sizeBytes();
        } else {
            std::fprintf(stderr, "the database cannot be read: %s\n", qPrintable(database.errorText()));
        }
    }

    for (Instance &instance : instances) {
        // terminate() asks for a clean stop; kill() follows only if that takes longer than
        // kStopTimeoutMs.
        instance.process->terminate();
        // A service still working through a backlog may not stop in time.
        if (!instance.process->waitForFinished(kStopTimeoutMs)) {
            instance.process->kill();
            instance.process->waitForFinished(kStopTimeoutMs);
        }
    }
    generator.disconnectAll();
    // The SQLite file once the service has closed it, its write-ahead log folded in.
    if (!options.postgres) {
        LabBenchDatabase database(QStringLiteral("lab-bench-size"));
        database.open(store);
        sizeBytes = database.sizeBytes();
    }

    // Keeping up.
    const QVector<LabServiceSampler::Sample> samples = sampler.samples();
    // The warm-up is the smaller of 60 s and a fifth of the run: 600 s gives min(60, 120) = 60 s,
    // and 100 s gives 20 s.
    const double warmUp = std::min<double>(kMaxWarmUpSeconds, double(options.seconds) / kWarmUpShare);
    qint64 maxBacklog = 0;
    double slowestWriting = -1.0;
    // Samples from the baseline up to `last` count, with 1 ms of slack for the floating-point
    // seconds. Samples whose database couldn't be read are skipped. The backlog is published minus
    // written at each sample. After the warm-up, the slowest writing rate is taken over
    // consecutive samples, one sampling period apart; it stays -1 if no pair qualifies.
    for (int i = 1; i < samples.size(); ++i) {
        const LabServiceSampler::Sample &sample = samples.at(i);
        const LabServiceSampler::Sample &before = samples.at(i - 1);
        if (sample.seconds <= first.seconds || sample.seconds > last.seconds + 1e-3 || sample.written < 0)
            continue;
        maxBacklog = std::max(maxBacklog, sample.published - sample.written);
        if (sample.seconds - first.seconds > warmUp && before.written >= 0 && sample.seconds > before.seconds) {
            const double rate = double(sample.written - before.written) / (sample.seconds - before.seconds);
            slowestWriting = slowestWriting < 0 ? rate : std::min(slowestWriting, rate);
        }
    }
    // Both rates use only the first and last samples: 960,000 states over 600 s is 1600 states/s.
    const double publishedRate = double(last.published - first.published) / wall;
    const double writtenRate = double(last.written - first.written) / wall;
    // The keep-up target is judged on this: at 1600 states/s with a 2-s allowance, at most 3200
    // states.
    const qint64 backlogAtEnd = last.published - last.written;
    std::printf("\nKeeping up (over %.1f s of publishing):\n", wall);
    std::printf("  published %.1f states/s, written %.1f states/s (slowest %d-s interval after warm-up: %.1f/s)\n",
                publishedRate, writtenRate, options.sampleSeconds, slowestWriting);
    std::printf("  backlog: at most %lld states during the run, %lld when the publishing ended; %s after %.1f s\n",
                maxBacklog, backlogAtEnd, drained ? "all written" : "NOT all written", drainSeconds);
    std::printf("  broker: %d QoS 1 messages unacknowledged, %d disconnections; resend requests %d (%lld states "
                "sent again)\n",
                generator.unacknowledged(), generator.disconnections(), generator.resendRequests(),
                generator.resentStates());

    // Processor and memory, per instance.
    bool underCore = true;
    bool flat = true;
    for (int i = 0; i < pids.size(); ++i) {
        // Processor time used between the two samples over the wall time: 30 CPU-seconds over 600
        // s is 5 % of a core.
        const double share = (last.cpuSeconds.at(i) - first.cpuSeconds.at(i)) / wall;
        underCore = underCore && share < kMaxCoreShare;
        std::vector<double> times;
        std::vector<double> rss;
        double maxRss = 0.0;
        // The maximum covers the whole window, while the fit uses only samples from the warm-up
        // on.
        for (const LabServiceSampler::Sample &sample : samples) {
            if (sample.seconds < first.seconds || sample.seconds > last.seconds + 1e-3)
                continue;
            maxRss = std::max(maxRss, sample.rssMiB.at(i));
            if (sample.seconds - first.seconds >= warmUp) {
                times.push_back(sample.seconds);
                rss.push_back(sample.rssMiB.at(i));
            }
        }
        const double mean = rss.empty() ? 0.0 : std::accumulate(rss.begin(), rss.end(), 0.0) / double(rss.size());
        // Growth is the fitted slope times the span fitted. 0.01 MiB/s over 540 s is 5.4 MiB; with
        // a mean of 80 MiB the allowance is max(4, 2) = 4 MiB, so that instance counts as growing.
        const double growth = times.size() < 2 ? 0.0 : slope(times, rss) * (times.back() - times.front());
        const bool instanceFlat = growth <= std::max(kFlatGrowthShare * mean, kFlatGrowthMiB);
        flat = flat && instanceFlat;
        std::printf("\nService instance %d (pid %lld):\n", i + 1, pids.at(i));
        std::printf("  processor: %.1f %% of a core\n", share * 100.0);
        std::printf("  resident memory: first %.1f MiB, last %.1f MiB, max %.1f MiB; after the %.0f-s warm-up "
                    "%+.1f MiB fitted over %.0f s (%s)\n",
                    first.rssMiB.at(i), last.rssMiB.at(i), maxRss, warmUp, growth,
                    times.empty() ? 0.0 : times.back() - times.front(), instanceFlat ? "flat" : "growing");
    }
    // The benchmark's own processor time over the same window: how much of the machine the load
    // and the measuring took.
    std::printf("\nThe benchmark itself (the PCs, the page's stream, the sampling): %.1f %% of a core\n",
                (ownCpuLast - ownCpuFirst) / wall * 100.0);

    // The page.
    const std::vector<double> delays = watcher.delaysMs();
    // With no updates seen both are NaN, which is printed as nan and fails the delay target.
    const double median = percentile(delays, 0.5);
    const double p99 = percentile(delays, 0.99);
    std::printf("\nLive page (instance 1, /api/v1/live): %lld events, %zu machine updates seen of %lld published\n",
                qint64(watcher.events()), delays.size(), published);
    std::printf("  delay from publishing to the page: median %.0f ms, 99th percentile %.0f ms, max %.0f ms\n", median,
                p99, percentile(delays, 1.0));
    if (!watcher.problem().isEmpty())
        std::printf("  the stream: %s\n", qPrintable(watcher.problem()));

    // The database.
    std::printf("\nDatabase: %lld states held of %lld published, %lld keys held twice, %d of %lld runs not exactly "
                "their states\n",
                stored, published, duplicates, runsWrong, runCount);
    if (!drained)
        std::printf("  (counted while the service was still writing its backlog)\n");
    // Uses the nominal rate, not the measured one: 1600 × 86400 = 138,240,000 states a day.
    const qint64 perDay = qint64(statesPerSecond) * kSecondsPerDay;
    // Skipped when either value is unknown or zero. For example, 96 MB over 960,000 states is 100
    // bytes a state, or about 13.8 GB a day.
    if (sizeBytes > 0 && stored > 0) {
        const double bytesPerState = double(sizeBytes) / double(stored);
        std::printf("  size: %.1f MB, %.0f bytes a state; at %lld states a day that is %.1f GB a day\n",
                    double(sizeBytes) / 1e6, bytesPerState, perDay, bytesPerState * double(perDay) / kBytesPerGigabyte);
    }
    std::printf("Load average at the end (1, 5, 15 min): %s\n", qPrintable(loadAtEnd));

    // Keeping up needs all three: the backlog drained in time, the end backlog within 2 s of the
    // load, and exactly the published count stored.
    const bool keptUp = drained && double(backlogAtEnd) <= kKeepUpSeconds * statesPerSecond && stored == published;
    // An unreadable database leaves -1 counts, which fail this.
    const bool exactlyOnce = stored == published && duplicates == 0 && runsWrong == 0;
    std::printf("\nTargets:\n");
    std::printf("  keeps up with %s (backlog at the end at most %.0f s of load, all written): %s\n",
                options.postgres ? "PostgreSQL" : "SQLite", kKeepUpSeconds, verdict(keptUp));
    std::printf("  under %.0f %% of a core: %s\n", kMaxCoreShare * 100.0, verdict(underCore));
    std::printf("  memory flat: %s\n", verdict(flat));
    std::printf("  99th-percentile delay under %.0f ms: %s\n", kMaxP99DelayMs, verdict(p99 < kMaxP99DelayMs));
    std::printf("  every state held exactly once: %s\n", verdict(exactlyOnce));
    if (options.keep)
        std::printf("\nThe service's logs and database are kept in %s\n", qPrintable(folder.path()));
    return 0;
}
