#pragma once

#include "shared/error.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>

class QNetworkCookieJar;

// A request that failed: no connection, a time-out, an unreadable answer, an answer larger than
// the ceiling, or an answer status outside 200 to 299. The message names the host or the answer's
// status line, never the query.
class HttpError : public Error
{
public:
    using Error::Error;
};

namespace platform {

// A blocking HTTP/1.1 client for plain HTTP. Each object keeps the cookies that its own answers set
// and sends them back with its own later requests; objects share nothing.
class HttpClient
{
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends a GET and waits for the answer. Returns the decoded body of an answer with a status
    // from 200 to 299; throws HttpError for everything else. Redirects are not followed.
    QString Get(const QByteArray& url);

    // The most bytes of body that an answer may have; a request whose answer goes past it fails
    // as soon as it does. Far above every real answer (an address is a few dozen bytes, a list of
    // 10,000 host names about 300 KB). The headers need no bound of ours: libcurl ends an answer
    // whose headers pass 300 KiB.
    static constexpr qsizetype AnswerCeiling = 4 * 1024 * 1024;

    // Bounds on the connection attempt and on the whole request, for every client: a service that
    // accepts the connection and never answers must not hold the program.
    static constexpr std::chrono::milliseconds DefaultConnectTimeout = std::chrono::seconds(10);
    static constexpr std::chrono::milliseconds DefaultTotalTimeout = std::chrono::seconds(30);
    static void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total);

private:
    std::unique_ptr<QNetworkCookieJar> cookies_;
};

} // namespace platform
