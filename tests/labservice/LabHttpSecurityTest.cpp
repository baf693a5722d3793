// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// Who the lab service's web server lets in: with an access token, over plain
// HTTP on this computer and over HTTPS with a throwaway certificate.
#include "lab/MosquittoBroker.h"
#include "labservice/LabHttpServer.h"
#include "labservice/LabStore.h"

#include <httplib.h>

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The token ends in a comma, a semicolon, quotes and an equals sign, all of which mean something
// inside Cookie and Authorization headers, so it only gets through if the server keeps it whole.
const QByteArray kToken = "0123456789abcdef0123456789abcdef,;\"x\"=";
// Same length as kToken and differing only in the case of one letter, so only an exact,
// case-sensitive comparison rejects it.
const QByteArray kWrongToken = "0123456789abcdef0123456789abcdeF,;\"x\"=";
// The opening of the login form; finding it in a body shows that the server answered with the page
// that asks for the token.
constexpr char kLoginForm[] = "<form method=\"post\" action=\"/login\">";

// The parts of a response that a test checks; status stays 0 when no response head arrived.
struct Reply
{
    int status = 0;
    httplib::Headers headers;
    QByteArray body;

    QByteArray header(const char *name) const
    {
        // The first value under that name, or an empty array when the header is absent, so callers
        // can test isEmpty().
        const auto found = headers.find(name);
        return found == headers.end() ? QByteArray() : QByteArray::fromStdString(found->second);
    }
};

// Builds the name=value pair the server reads, with the token in base64url and no padding, so
// kToken's punctuation never appears raw in the header; for example the token "ab" becomes "YWI".
QByteArray cookieFor(const QByteArray &token)
{
    return QByteArray(LabHttpServer::kTokenCookie) + '=' +
           token.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

// One plain and one TLS server are started once and share a single store, live state and token
// across every test here.
class LabHttpSecurityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyRouteIsGuarded_data();
    void everyRouteIsGuarded();
    void loginSetsTheCookie_data();
    void loginSetsTheCookie();
    void loginPageEscapesWhatItEchoes();
    void tokenFromAnotherComputerNeedsTls();
    void unusableCertificateIsAStartUpError_data();
    void unusableCertificateIsAStartUpError();

private:
    std::unique_ptr<httplib::Client> client(bool tls, const QString &host = QStringLiteral("127.0.0.1"), int port = 0);
    Reply fetch(bool tls, const std::string &path, const httplib::Headers &headers = {});

    // Holds the SQLite file and the throwaway authority, server certificate and key.
    QTemporaryDir m_dir;
    LabStoreSettings m_store;
    LabLiveState m_live;
    // Token only; m_tlsAccess adds the certificate and key to a copy of it.
    LabHttpServer::Access m_plainAccess;
    LabHttpServer::Access m_tlsAccess;
    std::unique_ptr<LabHttpServer> m_plain;
    std::unique_ptr<LabHttpServer> m_tls;
};

// Certificates must exist before the TLS access points at them, and both servers must be listening
// before any test runs.
void LabHttpSecurityTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_store = LabStoreSettings::sqlite(m_dir.filePath(QStringLiteral("lab.sqlite")));
    LabStore store(QStringLiteral("filler"));
    // The store opens here first, so a bad database shows up as this error rather than inside a
    // server.
    QVERIFY2(store.open(m_store), qPrintable(store.errorText()));
    // One PC online named "bench"; the rows that expect 200 from /api/v1/pcs look for that name in
    // the body.
    m_live.setOnline(
        {true, QStringLiteral("pc-a"), QStringLiteral("bench"), QStringLiteral("1.6.0"), QStringLiteral("UTC")});

    QVERIFY(TestCertificates::makeAuthority(m_dir.path(), QStringLiteral("Test lab CA")));
    QVERIFY(TestCertificates::makeServer(m_dir.path()));
    m_plainAccess.token = kToken;
    // Copied after the token is set, so both servers expect the same token.
    m_tlsAccess = m_plainAccess;
    m_tlsAccess.tlsCertFile = m_dir.filePath(QStringLiteral("server.crt"));
    m_tlsAccess.tlsKeyFile = m_dir.filePath(QStringLiteral("server.key"));
    QString error;
    m_plain = std::make_unique<LabHttpServer>(m_store, &m_live, m_plainAccess);
    // Port 0 makes the system pick a free port, which port() reads back later.
    QVERIFY2(m_plain->listen(QStringLiteral("127.0.0.1"), 0, &error), qPrintable(error));
    m_tls = std::make_unique<LabHttpServer>(m_store, &m_live, m_tlsAccess);
    QVERIFY2(m_tls->listen(QStringLiteral("127.0.0.1"), 0, &error), qPrintable(error));
}

void LabHttpSecurityTest::cleanupTestCase()
{
    // Wakes anything waiting on the live state before the servers are destroyed.
    m_live.wakeWaiters();
    m_plain.reset();
    m_tls.reset();
}

std::unique_ptr<httplib::Client> LabHttpSecurityTest::client(bool tls, const QString &host, int port)
{
    // Port 0 picks this fixture's own server for the chosen scheme; tests that start their own
    // servers pass an explicit port.
    if (port == 0)
        port = (tls ? m_tls : m_plain)->port();
    const std::string scheme = tls ? "https://" : "http://";
    auto made = std::make_unique<httplib::Client>(scheme + host.toStdString() + ':' + std::to_string(port));
    // Verification stays on here, so a TLS row passes only when the certificate chains to ca.crt
    // and names the host.
    if (tls) {
        // The server's certificate is checked against the throwaway authority that signed it.
        made->set_ca_cert_path(m_dir.filePath(QStringLiteral("ca.crt")).toStdString().c_str());
        made->enable_server_certificate_verification(true);
    }
    return made;
}

// One GET request whose response handler keeps the status and headers, and whose content receiver
// decides when to stop reading.
Reply LabHttpSecurityTest::fetch(bool tls, const std::string &path, const httplib::Headers &headers)
{
    Reply reply;
    std::string body;
    // A live stream never ends: its status and first event are enough.
    client(tls)->Get(
        path, headers,
        [&reply](const httplib::Response &response) {
            reply.status = response.status;
            reply.headers = response.headers;
            // Returning true lets the body follow.
            return true;
        },
        [&body](const char *data, size_t length) {
            body.append(data, length);
            // Keeps reading until the body starts with "data: " and holds a blank line. A live
            // stream sending "data: {...}\n\n" is cut off after its first event, while an HTML or
            // JSON body never starts that way and is read to its end.
            return body.find("\n\n") == std::string::npos || body.rfind("data: ", 0) != 0;
        });
    // The body is copied even when the receiver cancelled the request, since the status and
    // headers were already kept.
    reply.body = QByteArray::fromStdString(body);
    return reply;
}

void LabHttpSecurityTest::everyRouteIsGuarded_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("path");
    // "bearer" or "cookie", with the right token, a wrong one, or none.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<int>("status");
    // What the answer must hold.
    QTest::addColumn<QByteArray>("holds");
    // Every row runs once for each scheme, so both servers guard the same routes.
    for (const bool tls : {false, true}) {
        const auto row = [tls](const char *name) {
            // The "HTTP: " or "HTTPS: " prefix keeps row names unique across both passes; the
            // lambda returns a pointer because a deduced return type would copy the row.
            return &QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(tls ? "HTTPS" : "HTTP", name)));
        };
        *row("page without a token") << tls << "/"
                                     << "" << QByteArray() << 401 << QByteArray(kLoginForm);
        *row("page with a wrong cookie") << tls << "/"
                                         << "cookie" << kWrongToken << 401 << QByteArray(kLoginForm);
        *row("page with the cookie") << tls << "/"
                                     << "cookie" << kToken << 200 << QByteArray("new EventSource");
        *row("page with the bearer token") << tls << "/"
                                           << "bearer" << kToken << 200 << QByteArray("new EventSource");
        *row("run list page without a token") << tls << "/runs"
                                              << "" << QByteArray() << 401 << QByteArray(kLoginForm);
        // Each page, download and the chart script must be refused without a token, not only the
        // lab page.
        for (const char *page : {"/runs/r1", "/runs/r1/data.csv", "/runs/r1/protocol", "/chart.js"})
            *row(qPrintable(QStringLiteral("%1 without a token").arg(QLatin1String(page))))
                << tls << page << "" << QByteArray() << 401 << QByteArray(kLoginForm);
        *row("run list page with the cookie") << tls << "/runs"
                                              << "cookie" << kToken << 200 << QByteArray("<!DOCTYPE html>");
        *row("unknown page without a token") << tls << "/nothing/here"
                                             << "" << QByteArray() << 401 << QByteArray(kLoginForm);
        *row("API without a token") << tls << "/api/v1/pcs"
                                    << "" << QByteArray() << 401 << QByteArray("an access token is needed");
        *row("API with a wrong bearer token") << tls << "/api/v1/pcs"
                                              << "bearer" << kWrongToken << 401 << QByteArray("not right");
        *row("API with the token cut short")
            << tls << "/api/v1/pcs"
            << "bearer" << kToken.left(kToken.size() - 1) << 401 << QByteArray("not right");
        *row("API with the bearer token") << tls << "/api/v1/pcs"
                                          << "bearer" << kToken << 200 << QByteArray("\"bench\"");
        *row("API with the cookie") << tls << "/api/v1/pcs"
                                    << "cookie" << kToken << 200 << QByteArray("\"bench\"");
        *row("unknown API resource without a token")
            << tls << "/api/v1/lights"
            << "" << QByteArray() << 401 << QByteArray("an access token is needed");
        *row("run states without a token") << tls << "/api/v1/runs/r1/states.csv"
                                           << "" << QByteArray() << 401 << QByteArray("access token");
        *row("live stream without a token") << tls << "/api/v1/live"
                                            << "" << QByteArray() << 401 << QByteArray("an access token is needed");
        *row("live stream with a wrong cookie") << tls << "/api/v1/live"
                                                << "cookie" << kWrongToken << 401 << QByteArray("not right");
        *row("live stream with the cookie") << tls << "/api/v1/live"
                                            << "cookie" << kToken << 200 << QByteArray("data: {\"machines\"");
        *row("login page without a token") << tls << "/login"
                                           << "" << QByteArray() << 200 << QByteArray(kLoginForm);
    }
}

// Sends the token in the chosen way, or sends none, and checks the status and one expected piece
// of the body.
void LabHttpSecurityTest::everyRouteIsGuarded()
{
    QFETCH(bool, tls);
    QFETCH(QString, path);
    QFETCH(QString, how);
    QFETCH(QByteArray, token);
    QFETCH(int, status);
    QFETCH(QByteArray, holds);
    httplib::Headers headers;
    if (how == QLatin1String("bearer"))
        headers.emplace("Authorization", "Bearer " + token.toStdString());
    else if (how == QLatin1String("cookie"))
        headers.emplace("Cookie", "theme=dark; " + cookieFor(token).toStdString() + "; lang=es");
    const Reply reply = fetch(tls, path.toStdString(), headers);
    QCOMPARE(reply.status, status);
    QVERIFY2(reply.body.contains(holds), reply.body.constData());
    // API refusals must also be JSON with an "error" text and a Bearer challenge, while refused
    // pages only get the login form.
    if (status == 401 && path.startsWith(QLatin1String("/api/"))) {
        QCOMPARE(reply.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(!QJsonDocument::fromJson(reply.body).object().value("error").toString().isEmpty());
        QVERIFY(reply.header("WWW-Authenticate").startsWith("Bearer"));
    }
}

void LabHttpSecurityTest::loginSetsTheCookie_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QByteArray>("next");
    QTest::addColumn<QByteArray>("location");
    QTest::newRow("HTTP, back to the run list") << false << QByteArray("/runs?pc=pc-a") << QByteArray("/runs?pc=pc-a");
    QTest::newRow("HTTPS, back to the run list") << true << QByteArray("/runs?pc=pc-a") << QByteArray("/runs?pc=pc-a");
    // Absolute and scheme-relative next addresses both fall back to "/", so logging in never leads
    // off this site.
    QTest::newRow("never to another site") << false << QByteArray("https://elsewhere.example/") << QByteArray("/");
    QTest::newRow("nor through a scheme-relative address")
        << true << QByteArray("//elsewhere.example/") << QByteArray("/");
}

void LabHttpSecurityTest::loginSetsTheCookie()
{
    QFETCH(bool, tls);
    QFETCH(QByteArray, next);
    QFETCH(QByteArray, location);
    // The form is percent-encoded so that kToken's punctuation and the next address arrive
    // unchanged; a failed request gives a Reply with status 0.
    const auto post = [&](const QByteArray &token) {
        const QByteArray form = "token=" + token.toPercentEncoding() + "&next=" + next.toPercentEncoding();
        const httplib::Result result =
            client(tls)->Post("/login", form.toStdString(), "application/x-www-form-urlencoded");
        return result ? Reply{result->status, result->headers, QByteArray::fromStdString(result->body)} : Reply();
    };

    // A wrong token gets the form back with a message and no cookie.
    const Reply wrong = post(kWrongToken);
    QCOMPARE(wrong.status, 401);
    QVERIFY(wrong.header("Set-Cookie").isEmpty());
    QVERIFY(wrong.body.contains("That is not this lab's access token."));

    const Reply right = post(kToken);
    // 303 makes the browser follow the redirect with a GET.
    QCOMPARE(right.status, 303);
    QCOMPARE(right.header("Location"), location);
    // The first part of Set-Cookie is the name=value pair; the attributes after it are trimmed
    // before they are compared.
    const QList<QByteArray> attributes = right.header("Set-Cookie").split(';');
    QCOMPARE(attributes.first(), cookieFor(kToken));
    QStringList names;
    for (const QByteArray &attribute : attributes.mid(1))
        names << QString::fromLatin1(attribute.trimmed());
    QVERIFY2(names.contains("HttpOnly") && names.contains("SameSite=Strict") && names.contains("Path=/"),
             qPrintable(names.join(';')));
    // Secure is set only over HTTPS, because a browser does not send a Secure cookie back over
    // plain HTTP.
    QCOMPARE(names.contains("Secure"), tls);

    // The cookie as the browser sends it back opens the page.
    const Reply page = fetch(tls, "/", {{"Cookie", attributes.first().toStdString()}});
    QCOMPARE(page.status, 200);
}

void LabHttpSecurityTest::loginPageEscapesWhatItEchoes()
{
    // The address asked for goes back into the form: as text, never as markup.
    const Reply asked = fetch(false, "/runs?x=%22%3E%3Cscript%3Ealert(1)%3C/script%3E");
    // The requested path is echoed still percent-encoded, so it holds no quote or angle bracket to
    // escape.
    QCOMPARE(asked.status, 401);
    QVERIFY(asked.body.contains("value=\"/runs?x=%22%3E%3Cscript%3Ealert(1)%3C/script%3E\""));
    QVERIFY(!asked.body.contains("<script>"));
    // Here the server decodes next to /"><script>…, so the test sees the escaping done when it is
    // written into the form.
    const Reply login = fetch(false, "/login?next=/%22%3E%3Cscript%3Ealert(1)%3C/script%3E");
    QCOMPARE(login.status, 200);
    QVERIFY(login.body.contains("value=\"/&quot;&gt;&lt;script&gt;"));
    QVERIFY(!login.body.contains("<script>"));
}

void LabHttpSecurityTest::tokenFromAnotherComputerNeedsTls()
{
    // A peer that is not this computer: this computer's own address on the network.
    QString address;
    // The last non-loopback IPv4 address is kept; connecting to it makes the server see a peer
    // that is not loopback.
    for (const QHostAddress &candidate : QNetworkInterface::allAddresses()) {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol && !candidate.isLoopback())
            address = candidate.toString();
    }
    if (address.isEmpty())
        QSKIP("This computer has no network address but its loopback one.");
    LabHttpServer plain(m_store, &m_live, m_plainAccess);
    LabHttpServer encrypted(m_store, &m_live, m_tlsAccess);
    QString error;
    QVERIFY2(plain.listen(QStringLiteral("0.0.0.0"), 0, &error), qPrintable(error));
    QVERIFY2(encrypted.listen(QStringLiteral("0.0.0.0"), 0, &error), qPrintable(error));
    const httplib::Headers bearer{{"Authorization", "Bearer " + kToken.toStdString()}};

    // Over plain HTTP from that address, even the correct bearer token is refused with 401.
    const httplib::Result clear = client(false, address, plain.port())->Get("/api/v1/pcs", bearer);
    QVERIFY(clear);
    QCOMPARE(clear->status, 401);
    QVERIFY2(clear->body.find("only over HTTPS") != std::string::npos, clear->body.c_str());
    const httplib::Result page = client(false, address, plain.port())->Get("/", bearer);
    QVERIFY(page);
    QCOMPARE(page->status, 401);
    // The login form refuses the token with 403 and sets no cookie, so it cannot hand out a cookie
    // over a plain channel.
    const httplib::Result login =
        client(false, address, plain.port())
            ->Post("/login", "token=" + kToken.toPercentEncoding().toStdString(), "application/x-www-form-urlencoded");
    QVERIFY(login);
    QCOMPARE(login->status, 403);
    QVERIFY(!login->has_header("Set-Cookie"));

    // The server's certificate names 127.0.0.1 and localhost only: this test trusts the channel, not the name.
    auto overTls = client(true, address, encrypted.port());
    // Verification is off only here, because the address in use is not named in the certificate.
    overTls->enable_server_certificate_verification(false);
    const httplib::Result secure = overTls->Get("/api/v1/pcs", bearer);
    QVERIFY(secure);
    // The same token from the same address is accepted once the channel is TLS.
    QCOMPARE(secure->status, 200);
}

void LabHttpSecurityTest::unusableCertificateIsAStartUpError_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("says");
    // In each message, %1 becomes the temporary folder's path when the test runs.
    QTest::newRow("certificate missing") << "missing.crt"
                                         << "server.key"
                                         << "certificate %1/missing.crt cannot be read";
    QTest::newRow("key missing") << "server.crt"
                                 << "missing.key"
                                 << "key %1/missing.key cannot be read";
    // The database file exists but is not a certificate, so it is read but cannot be used.
    QTest::newRow("not a certificate") << "lab.sqlite"
                                       << "server.key"
                                       << "cannot be used";
    // A readable certificate with the authority's key, which does not match it.
    QTest::newRow("another certificate's key") << "server.crt"
                                               << "ca.key"
                                               << "cannot be used";
}

void LabHttpSecurityTest::unusableCertificateIsAStartUpError()
{
    QFETCH(QString, certificate);
    QFETCH(QString, key);
    QFETCH(QString, says);
    // Starts from the plain access and adds these files, so only the certificate and key differ
    // from a working setup.
    LabHttpServer::Access access = m_plainAccess;
    access.tlsCertFile = m_dir.filePath(certificate);
    access.tlsKeyFile = m_dir.filePath(key);
    LabHttpServer server(m_store, &m_live, access);
    QString error;
    // The failure must appear at listen() with a message naming the problem, not later on a
    // connection.
    QVERIFY(!server.listen(QStringLiteral("127.0.0.1"), 0, &error));
    QVERIFY2(error.contains(says.arg(m_dir.path())), qPrintable(error));
}

QTEST_GUILESS_MAIN(LabHttpSecurityTest)
#include "LabHttpSecurityTest.moc"
