#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QThread;

// A real HTTP server on 127.0.0.1 with a port of its own, running in a thread of its own so that
// a blocking client on the test's thread can reach it. It records every request (the raw bytes up
// to and including the blank line that ends the headers) and answers each one, then closes the
// connection. The answer is taken from, in this order: the queue of scripted answers, the answer
// set for the request's path, the default answer (at first "404 Not Found").
// All members may be called from any thread.
class HttpTestServer
{
public:
    struct Answer
    {
        QByteArray bytes;       // sent as they are, then the connection is closed
        bool silent = false;    // accept the request and never answer
        QByteArray endlessTail; // when set, sent again and again after bytes, never closing

        // Status line with the usual reason phrase, "Content-Type: text/html" unless extraHeaders
        // holds a Content-Type, the extra headers, "Content-Length", "Connection: close", the body.
        static Answer text(int status, const QByteArray& body,
                           const QList<QByteArray>& extraHeaders = {});
        // Exactly these bytes, for answers that no helper builds (broken ones among them).
        static Answer raw(const QByteArray& bytes);
        // Keeps the connection open without a byte of answer.
        static Answer silence();
        // These bytes, then tail over and over until the client gives up the connection.
        static Answer endless(const QByteArray& bytes, const QByteArray& tail);
    };

    // Starts listening on a free port; throws std::runtime_error when no port can be bound.
    HttpTestServer();
    // Starts listening on the given port, for a program whose service address is fixed at build
    // time; throws std::runtime_error when that port cannot be bound.
    explicit HttpTestServer(quint16 port);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    quint16 port() const;
    QString baseAddress() const; // "http://127.0.0.1:<port>"

    QList<QByteArray> requests() const;
    void clearRequests();
    // Waits until at least count requests have arrived; false on time-out.
    bool waitForRequests(int count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // A GET exactly as the program must send it to this server: these headers in this order and
    // nothing else; "Cookie" only when given.
    QByteArray expectedGet(const QByteArray& target, const QByteArray& cookie = {}) const;
    // The request target (path and query) of each recorded request.
    static QByteArrayList targets(const QList<QByteArray>& requests);

    // Runs in the server's thread for each request as it arrives, before it is answered: what
    // the client's side looked like while it waited.
    void setRequestObserver(std::function<void(const QByteArray& request)> observer);

    void enqueue(const Answer& answer);
    // The standing answer for requests whose target, without its query, is path (e.g. "/ip.php").
    void setAnswerForPath(const QByteArray& path, const Answer& answer);
    void setDefaultAnswer(const Answer& answer);

private:
    struct State;
    class Worker; // the part that lives in the server's thread

    void stop();

    std::shared_ptr<State> state_;
    std::unique_ptr<QThread> thread_;
    Worker* worker_ = nullptr;
    quint16 port_ = 0;
};
