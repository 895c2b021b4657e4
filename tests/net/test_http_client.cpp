/*
 * Runs platform::HttpClient against a local HttpTestServer, which records each raw request and
 * replays queued, per-path or default answers. init starts a fresh server before every test and
 * points the service base address at it, so that ServiceUrl builds URLs that reach it. cleanup
 * restores the default time-outs, clears the proxy variables and drops the server, because the
 * time-outs are set through a static call and would otherwise stay in force for later tests. The
 * tests cover the exact request bytes, cookies kept per client, status and charset handling, the
 * form and speed of failure messages, the answer ceiling and the disregard of proxy settings.
 */
#include "platform/http_client.h"
#include "shared/service_url.h"
#include "support/closed_port.h"
#include "support/http_test_server.h"

#include <QElapsedTimer>
#include <QTest>
#include <optional>

using namespace std::chrono_literals;
using platform::HttpClient;

namespace {

using Query = QList<std::pair<QString, QString>>;

// The message of the HttpError that the request throws, or nothing when it does not throw.
std::optional<QString> FailureOf(HttpClient& client, const QByteArray& url)
{
    // Only HttpError is caught; any other exception escapes and fails the test. A successful
    // answer is dropped, so the caller sees nullopt.
    try {
        client.Get(url);
    } catch (const HttpError& error) {
        return error.Message();
    }
    return std::nullopt;
}

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A new server for each test, so queued answers and recorded requests never carry over
        // from an earlier test.
        server_.emplace();
        SetServiceBaseAddress(server_->baseAddress());
        // Requests that find no other answer get status 200 with the body "answer".
        server_->setDefaultAnswer(HttpTestServer::Answer::text(200, "answer"));
    }

    void cleanup()
    {
        // failures and answerCeiling shorten the time-outs; without this reset they would stay
        // short for every test that runs later.
        HttpClient::SetTimeouts(HttpClient::DefaultConnectTimeout, HttpClient::DefaultTotalTimeout);
        qunsetenv("http_proxy");
        qunsetenv("ALL_PROXY");
        server_.reset();
    }

    void requestBytes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Query>("query");
        QTest::addColumn<QByteArray>("target");

        QTest::newRow("public address")
            << QStringLiteral("/ip.php") << Query() << QByteArray("/ip.php");
        // The target shows the expected encoding: a blank becomes %20 rather than +, and &, =, +,
        // % and # are escaped so that they cannot split or end the query. The non-ASCII letter
        // goes out as its UTF-8 bytes.
        QTest::newRow("update")
            << QStringLiteral("/update.php")
            << Query{{QStringLiteral("user"), QStringLiteral("anna mü")},
                     {QStringLiteral("password"), QStringLiteral("a&b=c+d%e#f")},
                     {QStringLiteral("host"), QStringLiteral("home.tolvex.example")}}
            << QByteArray("/update.php?user=anna%20m%C3%BC&password=a%26b%3Dc%2Bd%25e%23f"
                          "&host=home.tolvex.example");
        // An empty value still yields its key followed by an equals sign.
        QTest::newRow("host list") << QStringLiteral("/userhosts.php")
                                   << Query{{QStringLiteral("user"), QStringLiteral("anna")},
                                            {QStringLiteral("password"), QString()}}
                                   << QByteArray("/userhosts.php?user=anna&password=");
    }

    void requestBytes()
    {
        QFETCH(QString, path);
        QFETCH(Query, query);
        QFETCH(QByteArray, target);

        HttpClient client;
        QCOMPARE(client.Get(ServiceUrl(path, query)), QStringLiteral("answer"));

        // Exactly one request reached the server, and it matches what expectedGet gives for the
        // target.
        QCOMPARE(server_->requests(), QList<QByteArray>{server_->expectedGet(target)});
    }

    void cookiesStayWithTheirClient()
    {
        // The first queued answer sets two cookies; only the one whose path covers /update.php may
        // come back.
        server_->enqueue(HttpTestServer::Answer::text(
            200, "1.2.3.4",
            {"Set-Cookie: session=abc; Path=/", "Set-Cookie: other=x; Path=/elsewhere"}));
        // Both clients exist before any request is made, so a cookie jar shared between them would
        // show up in the second client's request.
        HttpClient first;
        HttpClient second;

        server_->setAnswerForPath("/update.php", HttpTestServer::Answer::text(200, "OK"));

        QCOMPARE(first.Get(ServiceUrl(QStringLiteral("/ip.php"))), QStringLiteral("1.2.3.4"));
        QCOMPARE(
            first.Get(ServiceUrl(QStringLiteral("/update.php"), {{QStringLiteral("user"), "u"}})),
            QStringLiteral("OK"));
        QCOMPARE(second.Get(ServiceUrl(QStringLiteral("/ip.php"))), QStringLiteral("answer"));

        // Only the first client's second request carries the cookie. The second client's request
        // to /ip.php has none, and the cookie limited to /elsewhere is sent nowhere.
        QCOMPARE(server_->requests(),
                 QList<QByteArray>({server_->expectedGet("/ip.php"),
                                    server_->expectedGet("/update.php?user=u", "session=abc"),
                                    server_->expectedGet("/ip.php")}));
    }

    void successfulStatusesAndCharset()
    {
        // Three answers in turn: an empty 204, a body whose header names windows-1252, and a
        // non-ASCII byte with no charset at all, which is expected to be read as Latin-1.
        server_->enqueue(HttpTestServer::Answer::text(204, {}));
        server_->enqueue(HttpTestServer::Answer::text(
            200, "\x80 OK", {"Content-Type: text/plain; charset=windows-1252"}));
        server_->enqueue(HttpTestServer::Answer::text(200, "caf\xE9"));
        HttpClient client;
        const QByteArray url = ServiceUrl(QStringLiteral("/ip.php"));

        // A 204 counts as success and gives an empty string, not an error.
        QCOMPARE(client.Get(url), QString());
        QCOMPARE(client.Get(url), QStringLiteral("€ OK"));
        QCOMPARE(client.Get(url), QStringLiteral("café"));
    }

    void failures_data()
    {
        QTest::addColumn<HttpTestServer::Answer>("answer");
        QTest::addColumn<QString>("expectedMessage"); // a prefix
        QTest::addColumn<bool>("refused");

        const auto answer = [](int status, const QByteArray& body, QList<QByteArray> headers = {}) {
            return HttpTestServer::Answer::text(status, body, headers);
        };
        // The first prefix marks a connection that never opened; the second marks a request that
        // was sent but got no usable answer.
        const QString noConnection = QStringLiteral("Keine Verbindung zu 127.0.0.1 möglich: ");
        const QString failedRequest = QStringLiteral("Die Anfrage an 127.0.0.1 ist gescheitert: ");
        // The empty Answer is queued, but this row points the client at a closed port, so the
        // server never sees a request.
        QTest::newRow("refused") << HttpTestServer::Answer() << noConnection << true;
        // The 404 body echoes the query, password included; the message must start with the status
        // line and still leave the password out.
        QTest::newRow("404") << answer(404, "no /update.php?user=anna&password=geheim here")
                             << QStringLiteral("HTTP/1.1 404 Not Found") << false;
        QTest::newRow("500") << answer(500, "OK")
                             << QStringLiteral("HTTP/1.1 500 Internal Server Error") << false;
        // A redirect fails even though its body is OK, which shows that Location is not followed.
        QTest::newRow("redirect not followed") << answer(302, "OK", {"Location: /ip.php"})
                                               << QStringLiteral("HTTP/1.1 302 Found") << false;
        // For the silent server, the request can end only through the 300 ms time-outs set in
        // failures.
        QTest::newRow("silent server")
            << HttpTestServer::Answer::silence() << failedRequest << false;
        QTest::newRow("closed without answer")
            << HttpTestServer::Answer::raw({}) << failedRequest << false;
        QTest::newRow("garbage") << HttpTestServer::Answer::raw("no http here\r\n\r\n")
                                 << failedRequest << false;
    }

    void failures()
    {
        QFETCH(HttpTestServer::Answer, answer);
        QFETCH(QString, expectedMessage);
        QFETCH(bool, refused);

        // init sets the base address again before the next test, so pointing it at the closed port
        // here needs no undo.
        std::optional<ClosedPort> closedPort;
        if (refused)
            SetServiceBaseAddress(closedPort.emplace().baseAddress());
        server_->enqueue(answer);
        // Short time-outs keep the silent-server row quick; cleanup restores the defaults.
        HttpClient::SetTimeouts(300ms, 300ms);
        HttpClient client;
        QElapsedTimer elapsed;
        elapsed.start();

        const std::optional<QString> message =
            FailureOf(client, ServiceUrl(QStringLiteral("/update.php"),
                                         {{QStringLiteral("user"), QStringLiteral("anna")},
                                          {QStringLiteral("password"), QStringLiteral("geheim")}}));

        QVERIFY(message);
        QVERIFY2(message->startsWith(expectedMessage), qPrintable(*message));
        // Neither the password nor any part of the query may appear in the message, whatever the
        // server echoed.
        QVERIFY(!message->contains(QStringLiteral("geheim")));
        QVERIFY(!message->contains(QStringLiteral("user=")));
        QVERIFY(elapsed.elapsed() < 5000);
        // A refused connection delivers nothing. Every other row delivers exactly one request, so
        // no request is retried.
        QCOMPARE(server_->requests().size(), refused ? 0 : 1);
    }

    void answerCeiling_data()
    {
        QTest::addColumn<HttpTestServer::Answer>("answer");
        QTest::addColumn<QString>("expectedMessage"); // a prefix; none when the answer fits

        // Sizes are taken from AnswerCeiling itself, so the at-ceiling rows must succeed and the
        // one-past rows must fail; the expected text names 4 MiB.
        const qsizetype ceiling = HttpClient::AnswerCeiling;
        const QString tooLarge =
            QString::fromUtf8("Die Antwort von 127.0.0.1 ist größer als 4 MiB");
        // Without Content-Length: the body ends where the server closes the connection.
        const QByteArray undeclared = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
        const auto declaredAnswer = [](qsizetype size) {
            return HttpTestServer::Answer::text(200, QByteArray(size, '7'));
        };
        const auto undeclaredAnswer = [&undeclared](qsizetype size) {
            return HttpTestServer::Answer::raw(undeclared + QByteArray(size, '7'));
        };
        QTest::newRow("declared, at the ceiling") << declaredAnswer(ceiling) << QString();
        QTest::newRow("undeclared, at the ceiling") << undeclaredAnswer(ceiling) << QString();
        QTest::newRow("declared, one byte past") << declaredAnswer(ceiling + 1) << tooLarge;
        QTest::newRow("undeclared, one byte past") << undeclaredAnswer(ceiling + 1) << tooLarge;
        // The header announces 200000000 bytes but none follow; the too-large message shows that
        // the declared length alone ends the request, not a time-out.
        QTest::newRow("declared past, never sent")
            << HttpTestServer::Answer::raw("HTTP/1.1 200 OK\r\nContent-Length: 200000000\r\n\r\n")
            << tooLarge;
        // endless keeps sending the 64 KiB block, so only the ceiling can stop the read.
        QTest::newRow("endless body")
            << HttpTestServer::Answer::endless(undeclared, QByteArray(65536, '7')) << tooLarge;
        // The chunk-size line is hexadecimal, 10000 being 65536, which matches the block that
        // follows. The chunked framing therefore stays valid while the total grows past the
        // ceiling.
        QTest::newRow("endless chunked body")
            << HttpTestServer::Answer::endless(
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                   "10000\r\n" + QByteArray(65536, '7') + "\r\n")
            << tooLarge;
        // libcurl's own bound on headers ends this one.
        QTest::newRow("endless headers")
            << HttpTestServer::Answer::endless("HTTP/1.1 200 OK\r\n",
                                               QByteArray("Set-Cookie: a=b\r\n").repeated(4096))
            << QStringLiteral("Die Anfrage an 127.0.0.1 ist gescheitert: ");
    }

    void answerCeiling()
    {
        QFETCH(HttpTestServer::Answer, answer);
        QFETCH(QString, expectedMessage);
        server_->enqueue(answer);
        // With a 10 s total time-out, passing the 5 s check below must come from the ceiling and
        // not from a time-out.
        HttpClient::SetTimeouts(2s, 10s);
        HttpClient client;
        const QByteArray url = ServiceUrl(QStringLiteral("/update.php"),
                                          {{QStringLiteral("password"), QStringLiteral("geheim")}});
        QElapsedTimer elapsed;
        elapsed.start();

        if (expectedMessage.isEmpty()) {
            // At the ceiling the whole body comes back: AnswerCeiling copies of '7'.
            QCOMPARE(client.Get(url), QString(HttpClient::AnswerCeiling, u'7'));
            return;
        }
        const std::optional<QString> message = FailureOf(client, url);
        QVERIFY(message);
        QVERIFY2(message->startsWith(expectedMessage), qPrintable(*message));
        // Ended as the bound was passed, long before the request's time-out.
        QVERIFY(elapsed.elapsed() < 5000);
    }

    void proxyInEnvironmentIsIgnored()
    {
        // Both variables name port 1 on loopback, so a client that honoured either one would not
        // reach the test server.
        qputenv("http_proxy", "http://127.0.0.1:1");
        qputenv("ALL_PROXY", "http://127.0.0.1:1");
        HttpClient client;

        QCOMPARE(client.Get(ServiceUrl(QStringLiteral("/ip.php"))), QStringLiteral("answer"));
        QCOMPARE(server_->requests().size(), 1);
        // The request line carries the origin form /ip.php; a request meant for a proxy would name
        // the full URL instead.
        QVERIFY(server_->requests()[0].startsWith("GET /ip.php HTTP/1.1\r\n"));
    }

private:
    // Kept in an optional so that init and cleanup can build and destroy a fresh server around
    // each test.
    std::optional<HttpTestServer> server_;
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "test_http_client.moc"
