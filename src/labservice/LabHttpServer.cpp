// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "labservice/LabHttpServer.h"

#include "labservice/LabApi.h"
#include "labservice/LabLoginPage.h"
#include "labservice/LabPage.h"
#include "labservice/LabRunPages.h"
#include "labservice/LabServiceLogging.h"
#include "labservice/LabStore.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Each worker's own connection to the database, for the requests it answers.
thread_local LabStore *t_store = nullptr;

// Numbers the workers' database connections so each gets its own name. It is atomic because all
// the workers start at once, and it keeps counting across pools.
std::atomic<int> g_connectionNumber{0};

// httplib's task queue for the accepted connections: a fixed set of workers,
// each with its own database connection, and a bounded queue in front of them.
class WorkerPool : public httplib::TaskQueue
{
public:
    // Each thread's lambda keeps its own copy of the settings, since the constructor's argument
    // does not outlive the call. work() reads that copy by reference for as long as the thread
    // runs.
    WorkerPool(const LabStoreSettings &settings, int threads, int maxWaiting) : m_maxWaiting(size_t(maxWaiting))
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this, settings] { work(settings); });
    }

    // Called by httplib's accepting thread once for each accepted connection. It blocks while
    // m_maxWaiting tasks are already queued, and a task offered after shutdown is dropped, not
    // run.
    void enqueue(std::function<void()> task) override
    {
        std::unique_lock<std::mutex> guard(m_lock);
        // Accepting waits while the queue is full, so that connections wait in the system's backlog, not in memory.
        m_roomLeft.wait(guard, [this] { return m_tasks.size() < m_maxWaiting || m_shutdown; });
        if (m_shutdown)
            return;
        m_tasks.push_back(std::move(task));
        // One waiting worker is enough, since one task was added.
        m_taskWaiting.notify_one();
    }

    // The flag is set under the lock so that a thread between checking its predicate and sleeping
    // cannot miss it. Both conditions are woken: the workers, and an accepting thread blocked in
    // enqueue. join() then waits for the tasks in progress, live streams among them.
    void shutdown() override
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_shutdown = true;
        }
        m_taskWaiting.notify_all();
        m_roomLeft.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

private:
    // Runs for the thread's whole life. The store lives on this thread's stack, and t_store points
    // at it only while the loop runs. A failed open is logged, and the worker still takes tasks
    // with that store.
    void work(const LabStoreSettings &settings)
    {
        LabStore store(QStringLiteral("cyclora-lab-http-%1").arg(g_connectionNumber.fetch_add(1)));
        if (!store.open(settings))
            qCWarning(lcLabService).noquote()
                << "A web server thread cannot read the lab database:" << store.errorText();
        t_store = &store;
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> guard(m_lock);
                m_taskWaiting.wait(guard, [this] { return !m_tasks.empty() || m_shutdown; });
                // A worker leaves only when the queue is empty, even after shutdown, so the
                // connections already queued are still answered.
                if (m_tasks.empty())
                    break;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            // One slot has been freed, so one enqueue blocked on a full queue may go on. The lock
            // is already released here.
            m_roomLeft.notify_one();
            // The task runs outside the lock, so the other workers and the accepting thread are
            // not held up by it.
            task();
        }
        // Cleared before the store goes out of scope, so that t_store never points at a destroyed
        // store.
        t_store = nullptr;
    }

    const size_t m_maxWaiting;
    std::vector<std::thread> m_threads;
    std::deque<std::function<void()>> m_tasks;
    std::mutex m_lock;
    std::condition_variable m_taskWaiting;
    std::condition_variable m_roomLeft;
    bool m_shutdown = false;
};

// SHA-256 gives 32 bytes whatever the token's length, which is what sameDigest relies on.
QByteArray digestOf(const QByteArray &token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256);
}

// Compares the digests of the tokens, not the tokens: every byte is looked at
// whatever the others are, and the digests' fixed length tells nothing of the
// token's, so the time taken tells a guesser nothing.
bool sameDigest(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    // ORs the XOR of every byte pair and never stops early; the result is nonzero if any byte
    // differs.
    for (int i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

// The cookie holds the token in base64url: a token may hold any character, and
// cpp-httplib decodes %-escapes in header values before they reach us.
constexpr QByteArray::Base64Options kCookieEncoding = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// The token a request carries: a bearer token (scripts), else the cookie (the pages).
std::optional<QByteArray> presentedToken(const httplib::Request &request)
{
    // The scheme is compared lower-cased, so "Bearer" and "BEARER" both match. sizeof - 1 skips
    // the 7 characters, so "Bearer abc " yields "abc". A bearer header wins over any cookie.
    static constexpr char kBearer[] = "bearer ";
    const QByteArray authorization = QByteArray::fromStdString(request.get_header_value("Authorization")).trimmed();
    if (authorization.toLower().startsWith(kBearer))
        return authorization.mid(int(sizeof(kBearer) - 1)).trimmed();
    // The trailing '=' is part of the match, so a cookie whose name only begins with kTokenCookie
    // is not taken. Every Cookie header and each ';'-separated pair is searched, and the first
    // match wins.
    const QByteArray cookieName = QByteArray(LabHttpServer::kTokenCookie) + '=';
    for (size_t i = 0; i < request.get_header_value_count("Cookie"); ++i) {
        for (const QByteArray &cookie : QByteArray::fromStdString(request.get_header_value("Cookie", i)).split(';')) {
            const QByteArray trimmed = cookie.trimmed();
            if (trimmed.startsWith(cookieName))
                return QByteArray::fromBase64(trimmed.mid(cookieName.size()), kCookieEncoding);
        }
    }
    return std::nullopt;
}

bool overTls(const httplib::Request &request)
{
    // httplib sets ssl only on connections that an SSLServer accepted.
    return request.ssl != nullptr;
}

bool fromThisComputer(const httplib::Request &request)
{
    return QHostAddress(QString::fromStdString(request.remote_addr)).isLoopback();
}

// Answers {"error": "..."} and forbids caching, so an error is never replayed from a cache.
void answerJson(httplib::Response &response, int status, const char *error)
{
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(QJsonDocument(QJsonObject{{QStringLiteral("error"), QLatin1String(error)}})
                             .toJson(QJsonDocument::Compact)
                             .toStdString(),
                         "application/json");
}

void answerLoginPage(httplib::Response &response, int status, const QString &next, const QString &problem)
{
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(LabLoginPage::html(next, problem).toStdString(), "text/html; charset=utf-8");
}

constexpr char kNotOverTls[] = "the access token is taken from another computer only over HTTPS";

// Every request but the login page's own is let through only with the right
// token; the login page takes the token once and leaves it in a cookie.
void guardWithToken(httplib::Server &http, const QByteArray &token)
{
    // The handlers keep only the digest; whatever a request presents is hashed and compared with
    // it.
    const QByteArray digest = digestOf(token);
    http.set_pre_routing_handler([digest](const httplib::Request &request, httplib::Response &response) {
        // The login path must pass unchecked, or there would be no way to present the token at
        // all.
        if (request.path == LabLoginPage::kPath)
            return httplib::Server::HandlerResponse::Unhandled;
        const std::optional<QByteArray> presented = presentedToken(request);
        const bool right = presented && sameDigest(digestOf(*presented), digest);
        // Both are required: a right token over plain HTTP from another computer is still refused.
        const bool channelSafe = overTls(request) || fromThisComputer(request);
        if (right && channelSafe)
            return httplib::Server::HandlerResponse::Unhandled;
        // rfind with position 0 is a starts-with test. API paths get JSON and a WWW-Authenticate
        // header, while pages get the login form.
        if (request.path.rfind("/api/", 0) == 0) {
            response.set_header("WWW-Authenticate", "Bearer realm=\"cyclora-lab\"");
            answerJson(response, 401,
                       !channelSafe ? kNotOverTls
                       : presented  ? "the access token is not right"
                                    : "an access token is needed: send it as Authorization: Bearer <token>");
            return httplib::Server::HandlerResponse::Handled;
        }
        // The target keeps the query, so after logging in the browser comes back to the very page
        // asked for. The form is served with 401 at that same path.
        answerLoginPage(response, 401, QString::fromStdString(request.target),
                        !channelSafe ? QStringLiteral("From another computer, open this page over HTTPS.")
                        : presented  ? QStringLiteral("The access token kept by this browser is no longer right.")
                                     : QString());
        return httplib::Server::HandlerResponse::Handled;
    });
    http.Get(LabLoginPage::kPath, [](const httplib::Request &request, httplib::Response &response) {
        // A plain visit to the login page returns to "/" afterwards.
        const std::string next = request.get_param_value("next");
        answerLoginPage(response, 200, next.empty() ? QStringLiteral("/") : QString::fromStdString(next), QString());
    });
    http.Post(LabLoginPage::kPath, [digest](const httplib::Request &request, httplib::Response &response) {
        const QString next = LabLoginPage::safeNext(QString::fromStdString(request.get_param_value("next")));
        // Checked before the token is compared, so a token sent from another computer over plain
        // HTTP is never looked at; the answer is 403.
        if (!overTls(request) && !fromThisComputer(request)) {
            answerLoginPage(response, 403, next, QStringLiteral("From another computer, open this page over HTTPS."));
            return;
        }
        // Trimmed, so that whitespace pasted along with the token does not make it wrong.
        const QByteArray presented = QByteArray::fromStdString(request.get_param_value("token")).trimmed();
        if (!sameDigest(digestOf(presented), digest)) {
            answerLoginPage(response, 401, next, QStringLiteral("That is not this lab's access token."));
            return;
        }
        // base64url without padding keeps ';', '%' and spaces in the token from breaking the
        // header. HttpOnly hides the cookie from scripts, and SameSite=Strict keeps it off
        // requests from other sites.
        QByteArray cookie = QByteArray(LabHttpServer::kTokenCookie) + '=' + presented.toBase64(kCookieEncoding) +
                            "; Path=/; Max-Age=" + QByteArray::number(LabHttpServer::kTokenCookieSeconds) +
                            "; HttpOnly; SameSite=Strict";
        // Secure only over TLS: a browser would not send a Secure cookie back to the plain-HTTP
        // loopback address.
        if (overTls(request))
            cookie += "; Secure";
        response.set_header("Set-Cookie", cookie.toStdString());
        response.set_header("Cache-Control", "no-store");
        // 303 makes the browser follow with a GET rather than repeating the POST.
        response.set_redirect(next.toStdString(), 303);
    });
}
// Walks the parameters backwards, and QMap::insert overwrites, so the first occurrence is the one
// that stays. For example, "?page=2&page=5" gives "2".
QMap<QString, QString> parametersOf(const httplib::Request &request)
{
    QMap<QString, QString> parameters;
    // The first of a repeated parameter counts.
    for (auto it = request.params.crbegin(); it != request.params.crend(); ++it)
        parameters.insert(QString::fromStdString(it->first), QString::fromStdString(it->second));
    return parameters;
}

void carry(const LabApi::Response &answer, httplib::Response &response)
{
    response.status = answer.status;
    // A file name turns the answer into a download instead of a page shown in the browser.
    if (!answer.fileName.isEmpty())
        response.set_header("Content-Disposition", "attachment; filename=\"" + answer.fileName.toStdString() + "\"");
    response.set_content(answer.body.toStdString(), answer.contentType.toStdString());
}

// Chart.js changes only with its package: the browser may keep it for an hour.
constexpr char kChartScriptCaching[] = "max-age=3600";

} // namespace

struct LabHttpServer::Server
{
    // The http member binds to *owned, which works only because owned is declared before http.
    explicit Server(const Access &access) : owned(serverFor(access)), http(*owned), access(access) {}

    // An SSLServer that cannot load its certificate and key says so in is_valid().
    static std::unique_ptr<httplib::Server> serverFor(const Access &access)
    {
        // Without a certificate the server speaks plain HTTP, and the key file is not consulted.
        if (access.tlsCertFile.isEmpty())
            return std::make_unique<httplib::Server>();
        return std::make_unique<httplib::SSLServer>(QFile::encodeName(access.tlsCertFile).constData(),
                                                    QFile::encodeName(access.tlsKeyFile).constData());
    }

    std::unique_ptr<httplib::Server> owned;
    httplib::Server &http;
    const Access access;
    std::thread thread;
    int port = 0;
    LabLiveState *live = nullptr;
    // streams counts the open live streams across all the workers. stopping tells their content
    // providers to end.
    std::atomic<int> streams{0};
    std::atomic<bool> stopping{false};
};

LabHttpServer::LabHttpServer(const LabStoreSettings &store, LabLiveState *live, const Access &access)
    : m_server(std::make_unique<Server>(access))
{
    // Set after construction; the route handlers below capture live directly, and the live stream
    // reads it through the Server.
    m_server->live = live;
    // Debian's cpp-httplib writes to sockets without MSG_NOSIGNAL: a browser that
    // closed its live stream would otherwise end the whole service with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // httplib calls this factory to build its worker pool, which copies the store settings into
    // each worker.
    m_server->http.new_task_queue = [store] { return new WorkerPool(store, kWorkerThreads, kMaxWaitingConnections); };
    // A kept-alive connection holds a worker between requests; short, so that stopping is quick.
    m_server->http.set_keep_alive_timeout(1);
    // An empty token installs no guard at all.
    if (!access.token.isEmpty())
        guardWithToken(m_server->http, access.token);
    m_server->http.Get("/", [](const httplib::Request &, httplib::Response &response) {
        response.set_header("Cache-Control", "no-store");
        response.set_content(LabPage::html().toStdString(), "text/html; charset=utf-8");
    });

    // The run history's pages, a run's downloads, and the plotting library the run page draws with.
    m_server->http.Get("/runs", [](const httplib::Request &, httplib::Response &response) {
        response.set_header("Cache-Control", "no-store");
        response.set_content(LabRunPages::runsHtml().toStdString(), "text/html; charset=utf-8");
    });
    // The run's id is the single path segment in matches[1]. A fresh LabApi is built for each
    // request over this worker's own store.
    m_server->http.Get(R"(/runs/([^/]+))", [live](const httplib::Request &request, httplib::Response &response) {
        response.set_header("Cache-Control", "no-store");
        carry(LabApi(t_store, live).runPage(QString::fromStdString(request.matches[1]), parametersOf(request)),
              response);
    });
    m_server->http.Get(
        R"(/runs/([^/]+)/data\.csv)", [live](const httplib::Request &request, httplib::Response &response) {
            carry(LabApi(t_store, live).dataLog(QString::fromStdString(request.matches[1]), parametersOf(request)),
                  response);
        });
    m_server->http.Get(
        R"(/runs/([^/]+)/protocol)", [live](const httplib::Request &request, httplib::Response &response) {
            carry(LabApi(t_store, live).protocolFile(QString::fromStdString(request.matches[1]), parametersOf(request)),
                  response);
        });
    // The script is read from disk on each request. If it cannot be opened, the answer is 500 and
    // the run pages draw no plot.
    m_server->http.Get(LabRunPages::kChartScriptRoute, [](const httplib::Request &, httplib::Response &response) {
        QFile script(QString::fromLatin1(LabRunPages::kChartScriptFile));
        if (!script.open(QIODevice::ReadOnly)) {
            qCWarning(lcLabService).noquote()
                << "Chart.js cannot be served, so the run pages draw no plot:" << LabRunPages::kChartScriptFile
                << script.errorString() << "(it comes with the package libjs-chart.js)";
            response.status = 500;
            response.set_content("Chart.js is missing on the lab server: install the package libjs-chart.js.\n",
                                 "text/plain; charset=utf-8");
            return;
        }
        response.set_header("Cache-Control", kChartScriptCaching);
        response.set_content(script.readAll().toStdString(), "text/javascript; charset=utf-8");
    });

    m_server->http.Get(
        "/api/v1/live", [server = m_server.get()](const httplib::Request &, httplib::Response &response) {
            // fetch_add returns the count before this stream. With 16 streams open, the 17th sees
            // 16, is refused with 503, and puts the count back. An accepted stream gives its slot
            // back in the done callback below.
            if (server->streams.fetch_add(1) >= kMaxLiveStreams) {
                server->streams.fetch_sub(1);
                response.status = 503;
                response.set_header("Retry-After", "10");
                response.set_content(R"({"error":"too many live streams are open"})", "application/json");
                return;
            }
            response.set_header("Cache-Control", "no-store");
            // The first call sends the lab as it is; each later one waits for a change.
            auto seen = std::make_shared<std::optional<quint64>>();
            response.set_chunked_content_provider(
                "text/event-stream",
                [server, seen](size_t, httplib::DataSink &sink) {
                    // stop() sets stopping before waking the waiters. Returning false ends the
                    // stream and frees the worker, so the pool's join can finish.
                    if (server->stopping)
                        return false;
                    if (*seen) {
                        // Waits up to kStreamKeepAliveMs for the version to move past the one last
                        // sent.
                        const quint64 now = server->live->waitForChange(**seen, kStreamKeepAliveMs);
                        if (server->stopping)
                            return false;
                        // An unchanged version means a timeout or a wake from stop(). An SSE
                        // comment line is sent, which clients ignore; a failed write means the
                        // client is gone, which ends the stream.
                        if (now == **seen) {
                            static constexpr char kKeepAlive[] = ": still here\n\n";
                            return sink.write(kKeepAlive, sizeof(kKeepAlive) - 1);
                        }
                        // Waiting kStreamGatherMs lets changes that follow closely be collected,
                        // so that one snapshot carries them all.
                        std::this_thread::sleep_for(std::chrono::milliseconds(kStreamGatherMs));
                    }
                    *seen = server->live->version();
                    // Built without a store: the snapshot comes from the live state alone.
                    const QByteArray event = "data: " + LabApi(nullptr, server->live).liveSnapshot() + "\n\n";
                    return sink.write(event.constData(), size_t(event.size()));
                },
                [server](bool) { server->streams.fetch_sub(1); });
        });
    // This pattern also matches /api/v1/live; the live route is registered before it.
    m_server->http.Get(R"(/api/v1/.*)", [live](const httplib::Request &request, httplib::Response &response) {
        const LabApi api(t_store, live);
        carry(api.get(QString::fromStdString(request.path), parametersOf(request)), response);
    });
}

LabHttpServer::~LabHttpServer()
{
    // Does nothing if the server never listened or has already stopped.
    stop();
}

bool LabHttpServer::listen(const QString &address, int port, QString *error)
{
    const Access &access = m_server->access;
    // An SSLServer that could not load its files is invalid. The general message is replaced below
    // when one of the files cannot even be read.
    if (!access.tlsCertFile.isEmpty() && !m_server->http.is_valid()) {
        if (error) {
            *error = QStringLiteral("the web server's certificate %1 and key %2 cannot be used: they must be PEM "
                                    "files, the key the certificate's own")
                         .arg(access.tlsCertFile, access.tlsKeyFile);
            // Reports the first file that cannot be read. If both can be read, the message about
            // their format stays.
            for (const QString &path : {access.tlsCertFile, access.tlsKeyFile}) {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly)) {
                    *error =
                        QStringLiteral("the web server's %1 %2 cannot be read: %3")
                            .arg(path == access.tlsCertFile ? QStringLiteral("certificate") : QStringLiteral("key"),
                                 path, file.errorString());
                    break;
                }
            }
        }
        return false;
    }
    const std::string host = address.toStdString();
    // For port 0, bind_to_any_port returns the chosen port, or a value of 0 or less on failure,
    // and that result is stored. Any other port is stored only after it is bound.
    const bool bound = port == 0 ? (m_server->port = m_server->http.bind_to_any_port(host)) > 0
                                 : m_server->http.bind_to_port(host, port);
    if (!bound) {
        if (error)
            *error = QStringLiteral("%1:%2 cannot be listened on").arg(address).arg(port);
        return false;
    }
    if (port != 0)
        m_server->port = port;
    // Runs the accept loop until http.stop() is called.
    m_server->thread = std::thread([server = m_server.get()] { server->http.listen_after_bind(); });
    // Stopping before the accepting thread runs would leave it running; it starts at once.
    while (!m_server->http.is_running())
        std::this_thread::yield();
    qCInfo(lcLabService).noquote() << "Serving the lab's page and API at"
                                   << QStringLiteral("%1://%2:%3/")
                                          .arg(access.tlsCertFile.isEmpty() ? QLatin1String("http")
                                                                            : QLatin1String("https"))
                                          .arg(address.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(address)
                                                                                  : address)
                                          .arg(m_server->port);
    return true;
}

int LabHttpServer::port() const
{
    return m_server->port;
}

void LabHttpServer::stop()
{
    // Not joinable means listen() never started a thread or stop() already ran, which makes a
    // second call harmless.
    if (!m_server->thread.joinable())
        return;
    // Order matters here. stopping is set first, so the streams woken next see it and end. Then
    // the accept loop is stopped, and join waits for the accepting thread.
    m_server->stopping = true;
    m_server->live->wakeWaiters();
    m_server->http.stop();
    m_server->thread.join();
}
