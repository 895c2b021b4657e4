/*
 * Serves scripted HTTP answers from a Worker object living in a QThread of its own. The test's
 * thread sets answers and reads the record through a State shared by both and guarded by its
 * mutex. The worker accepts connections, buffers each socket's bytes until the blank line that
 * ends the headers, and hands that header block to State::take. It then writes the answer take
 * chose. The constructor blocks until listening succeeds, and stop tears the sockets down inside
 * the worker's thread before that thread ends. Answer's factory functions build the three kinds of
 * reply: closing, silent and endless.
 */
#include "http_test_server.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QQueue>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWaitCondition>
#include <algorithm>
#include <stdexcept>

namespace {

// The request target (path and query) of a raw request: the second word of its first line.
QByteArray TargetOf(const QByteArray& request)
{
    // Takes everything before the first CRLF and splits it at spaces. For example, "GET
    // /ip.php?x=1 HTTP/1.1" gives "/ip.php?x=1". value(1) yields an empty array when the line has
    // no second word.
    return request.left(request.indexOf("\r\n")).split(' ').value(1);
}

QByteArray PathOf(const QByteArray& request)
{
    const QByteArray target = TargetOf(request);
    const qsizetype queryStart = target.indexOf('?');
    // For "/ip.php?x=1" the '?' sits at index 7, so left(7) gives "/ip.php". A target without a
    // query is returned whole.
    return queryStart < 0 ? target : target.left(queryStart);
}

QByteArray ReasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        // A status not listed still gets a well-formed status line, with this generic phrase.
        return "Status";
    }
}

} // namespace

struct HttpTestServer::State
{
    mutable QMutex mutex;
    mutable QWaitCondition requestArrived;
    QList<QByteArray> requests;
    QQueue<Answer> queue;
    QHash<QByteArray, Answer> answersForPath;
    // Until setDefaultAnswer replaces it, requests that match nothing get a 404 with an empty
    // body.
    Answer defaultAnswer = Answer::text(404, {});
    std::function<void(const QByteArray&)> observer;

    // Shows a complete request to the observer, then records it and picks its answer, as one step.
    Answer take(const QByteArray& request)
    {
        QMutexLocker lock(&mutex);
        if (observer) {
            // The observer is copied and run with the mutex released. It may then call the
            // server's members, which lock the same non-recursive mutex, and a replacement set
            // meanwhile cannot destroy the function being run. The request is recorded only after
            // the observer returns.
            const std::function<void(const QByteArray&)> observe = observer;
            lock.unlock();
            observe(request);
            lock.relock();
        }
        requests.append(request);
        // Wakes every waitForRequests caller; each one checks the count again under the mutex.
        requestArrived.wakeAll();
        // A scripted answer wins over the path and default answers and is used once. Queued
        // answers go out in the order requests arrive, whatever their paths.
        if (!queue.isEmpty())
            return queue.dequeue();
        return answersForPath.value(PathOf(request), defaultAnswer);
    }
};

class HttpTestServer::Worker : public QObject
{
public:
    explicit Worker(std::shared_ptr<State> state) : state_(std::move(state)) {}

    quint16 listen(quint16 port)
    {
        server_ = new QTcpServer(this);
        // Returns 0 on failure, which the constructor takes as the sign that no port could be
        // bound. With port 0 the system picks a free port, and serverPort reports it.
        if (!server_->listen(QHostAddress::LocalHost, port))
            return 0;
        connect(server_, &QTcpServer::newConnection, this, &Worker::acceptConnections);
        return server_->serverPort();
    }

    // Closes every connection, silent ones included, in the server's own thread.
    void shutDown()
    {
        delete server_; // its sockets are its children
        server_ = nullptr;
    }

private:
    void acceptConnections()
    {
        // Drains every pending connection at once, since one newConnection signal may stand for
        // several.
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // Drops the partial buffer of a client that leaves before finishing its headers.
                // The deletion is deferred because the signal comes from the socket itself.
                received_.remove(socket);
                socket->deleteLater();
            });
        }
    }

    void readFrom(QTcpSocket* socket)
    {
        // operator[] creates an empty buffer on the first chunk, because a request may arrive
        // split over several readyRead signals.
        QByteArray& received = received_[socket];
        received += socket->readAll();
        const qsizetype headersEnd = received.indexOf("\r\n\r\n");
        if (headersEnd < 0)
            return;
        // Only the headers, up to and including the blank line, are recorded and answered; nothing
        // after them is read.
        const Answer answer = state_->take(received.left(headersEnd + 4));
        received_.remove(socket);
        // Each connection is answered once; data that arrives on it later is ignored.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        // A silent socket stays open with no reply until the client disconnects or shutDown
        // deletes the server.
        if (answer.silent)
            return;
        socket->write(answer.bytes);
        if (answer.endlessTail.isEmpty()) {
            // Closes once the pending bytes have gone out, matching the Connection: close header
            // that text answers carry.
            socket->disconnectFromHost();
            return;
        }
        // Refills whenever little is left to send; ends with the socket when the client closes.
        const QByteArray tail = answer.endlessTail;
        // Keeps roughly 256 KiB queued by writing whole copies of tail until the write buffer
        // reaches that mark. It stops as soon as the client is gone or a write fails.
        const auto refill = [socket, tail] {
            while (socket->state() == QAbstractSocket::ConnectedState &&
                   socket->bytesToWrite() < 256 * 1024) {
                if (socket->write(tail) < 0)
                    return;
            }
        };
        // Each bytesWritten means the buffer has drained somewhat, so refill tops it up again; the
        // direct call below starts the stream.
        connect(socket, &QTcpSocket::bytesWritten, socket, refill);
        refill();
    }

    std::shared_ptr<State> state_;
    QTcpServer* server_ = nullptr;
    QHash<QTcpSocket*, QByteArray> received_;
};

HttpTestServer::Answer HttpTestServer::Answer::text(int status, const QByteArray& body,
                                                    const QList<QByteArray>& extraHeaders)
{
    // Example: text(404, "x") yields "HTTP/1.1 404 Not Found\r\nContent-Type:
    // text/html\r\nContent-Length: 1\r\nConnection: close\r\n\r\nx".
    QByteArray bytes =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + ReasonPhrase(status) + "\r\n";
    const bool namesContentType =
        std::any_of(extraHeaders.begin(), extraHeaders.end(), [](const QByteArray& header) {
            // The header name is compared without regard to case, so "content-type: text/plain"
            // also leaves out the default.
            return header.toLower().startsWith("content-type:");
        });
    if (!namesContentType)
        bytes += "Content-Type: text/html\r\n";
    for (const QByteArray& header : extraHeaders)
        bytes += header + "\r\n";
    // Content-Length counts the body's bytes.
    bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    bytes += "Connection: close\r\n\r\n";
    return raw(bytes + body);
}

HttpTestServer::Answer HttpTestServer::Answer::raw(const QByteArray& bytes)
{
    return Answer{bytes, false, {}};
}

HttpTestServer::Answer HttpTestServer::Answer::silence()
{
    // A silent answer carries no bytes; readFrom returns before it writes anything.
    return Answer{{}, true, {}};
}

HttpTestServer::Answer HttpTestServer::Answer::endless(const QByteArray& bytes,
                                                       const QByteArray& tail)
{
    return Answer{bytes, false, tail};
}

HttpTestServer::HttpTestServer() : HttpTestServer(0) {}

HttpTestServer::HttpTestServer(quint16 port)
    : state_(std::make_shared<State>()), thread_(std::make_unique<QThread>())
{
    worker_ = new Worker(state_);
    worker_->moveToThread(thread_.get());
    thread_->start();
    // Runs listen inside the worker's thread and blocks until it returns, so port_ is set before
    // the check below. The QTcpServer is therefore created in that thread, with the worker as its
    // parent.
    QMetaObject::invokeMethod(
        worker_, [this, port] { port_ = worker_->listen(port); }, Qt::BlockingQueuedConnection);
    if (port_ == 0) {
        // stop ends the thread already started before the throw, because no destructor runs for a
        // constructor that throws.
        stop();
        throw std::runtime_error("the test HTTP server could not listen on 127.0.0.1");
    }
}

HttpTestServer::~HttpTestServer()
{
    stop();
}

void HttpTestServer::stop()
{
    // thread_ is reset at the end, so a later call does nothing.
    if (!thread_)
        return;
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->shutDown(); }, Qt::BlockingQueuedConnection);
    // quit ends the thread's event loop and wait blocks until it has ended; only then is the
    // worker deleted from this thread.
    thread_->quit();
    thread_->wait();
    delete worker_; // its thread has ended, so it may go from here
    worker_ = nullptr;
    thread_.reset();
}

quint16 HttpTestServer::port() const
{
    return port_;
}

QString HttpTestServer::baseAddress() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

QList<QByteArray> HttpTestServer::requests() const
{
    // Returns a copy taken under the mutex, so the caller can go on reading it while the server's
    // thread keeps appending.
    const QMutexLocker lock(&state_->mutex);
    return state_->requests;
}

void HttpTestServer::clearRequests()
{
    const QMutexLocker lock(&state_->mutex);
    state_->requests.clear();
}

bool HttpTestServer::waitForRequests(int count, std::chrono::milliseconds timeout) const
{
    // The deadline is fixed once, so wake-ups that bring too few requests do not extend the total
    // wait.
    const QDeadlineTimer deadline(timeout);
    const QMutexLocker lock(&state_->mutex);
    while (state_->requests.size() < count) {
        // wait releases the mutex while it blocks and takes it again before it returns. On
        // time-out the count is checked once more, in case a request arrived at the last moment.
        if (!state_->requestArrived.wait(&state_->mutex, deadline))
            return state_->requests.size() >= count;
    }
    return true;
}

void HttpTestServer::setRequestObserver(std::function<void(const QByteArray& request)> observer)
{
    const QMutexLocker lock(&state_->mutex);
    state_->observer = std::move(observer);
}

void HttpTestServer::enqueue(const Answer& answer)
{
    const QMutexLocker lock(&state_->mutex);
    state_->queue.enqueue(answer);
}

void HttpTestServer::setAnswerForPath(const QByteArray& path, const Answer& answer)
{
    const QMutexLocker lock(&state_->mutex);
    // insert replaces an earlier answer for the same path.
    state_->answersForPath.insert(path, answer);
}

void HttpTestServer::setDefaultAnswer(const Answer& answer)
{
    const QMutexLocker lock(&state_->mutex);
    state_->defaultAnswer = answer;
}

QByteArray HttpTestServer::expectedGet(const QByteArray& target, const QByteArray& cookie) const
{
    // The headers and their order must match the client's request byte for byte, because the tests
    // compare whole requests with QCOMPARE.
    QByteArray bytes = "GET " + target +
                       " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port()) +
                       "\r\nAccept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;"
                       "q=0.8\r\nAccept-Encoding: identity\r\nUser-Agent: Mozilla/3.0 "
                       "(compatible; Indy Library)\r\n";
    // An empty cookie leaves the Cookie header out entirely.
    if (!cookie.isEmpty())
        bytes += "Cookie: " + cookie + "\r\n";
    // The final CRLF is the blank line that ends the headers, which the server records as part of
    // each request.
    return bytes + "\r\n";
}

QByteArrayList HttpTestServer::targets(const QList<QByteArray>& requests)
{
    QByteArrayList targets;
    for (const QByteArray& request : requests)
        targets << TargetOf(request);
    return targets;
}
