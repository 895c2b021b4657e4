/*
 * Each Get makes a fresh libcurl easy handle, sends the cookies that this client holds for the
 * URL, and collects the status line, the Set-Cookie values and the body through two callbacks into
 * one Answer. It then turns libcurl's result and the status into HttpError, or returns the decoded
 * body. The time-outs are process-wide atomics read at the start of each request, so SetTimeouts
 * affects later requests of every client, not those already running.
 */
#include "http_client.h"

#include "application.h"
#include "shared/http_body_decoding.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <curl/curl.h>

namespace platform {
namespace {

// Atomic so that SetTimeouts and a request reading the values on another thread do not race.
std::atomic<std::chrono::milliseconds> connectTimeout{HttpClient::DefaultConnectTimeout};
std::atomic<std::chrono::milliseconds> totalTimeout{HttpClient::DefaultTotalTimeout};

// What libcurl reports of one answer: its status line, its cookies and its body.
struct Answer
{
    QByteArray statusLine;
    QList<QByteArray> setCookieValues;
    QByteArray body;
    // Set only by CollectBody. It tells the ceiling apart from other failures that libcurl reports
    // after the write callback aborts.
    bool tooLarge = false;
};

size_t CollectBody(char* data, size_t size, size_t count, void* answerPointer)
{
    auto* answer = static_cast<Answer*>(answerPointer);
    const size_t length = size * count;
    // The room left is the ceiling minus what is held, which never goes negative because the body
    // never passes the ceiling. With 10 bytes left, a 16-byte chunk fails here without appending
    // anything.
    if (length > size_t(HttpClient::AnswerCeiling - answer->body.size())) {
        answer->tooLarge = true;
        return CURL_WRITEFUNC_ERROR; // ends the transfer
    }
    // Grows by doubling as usual, but never allocates past the ceiling.
    const qsizetype needed = answer->body.size() + qsizetype(length);
    // Example: capacity 1000 and needed 1200 reserve 2000. Near the ceiling the reservation is
    // capped at 4 MiB.
    if (needed > answer->body.capacity())
        answer->body.reserve(
            std::min(HttpClient::AnswerCeiling, std::max(needed, 2 * answer->body.capacity())));
    answer->body.append(data, qsizetype(length));
    return length;
}

size_t CollectHeader(char* data, size_t size, size_t count, void* answerPointer)
{
    auto* answer = static_cast<Answer*>(answerPointer);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    // Clearing the cookies as well keeps only the Set-Cookie values of the final answer.
    if (line.startsWith("HTTP/")) {
        // A new answer begins (after an interim 1xx one): only the last one counts.
        answer->statusLine = line;
        answer->setCookieValues.clear();
    } else if (line.toLower().startsWith("set-cookie:")) {
        // Header names are case-insensitive, so the test uses a lowered copy. The value is cut
        // from the original line, with its case kept, after the 11 characters of the name and
        // colon.
        answer->setCookieValues.append(line.mid(qsizetype(sizeof("set-cookie:") - 1)).trimmed());
    }
    // Returning the full length tells libcurl the header was taken; any other value would abort
    // the transfer.
    return size * count;
}

// A function-local static runs curl_global_init once, even when several threads make their first
// request together.
void InitialiseCurlOnce()
{
    // A failed initialisation shows itself as a handle that cannot be made.
    [[maybe_unused]] static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
}

struct EasyHandleDeleter
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

HeaderList RequestHeaders(const QByteArray& cookieHeader)
{
    // libcurl writes Host first; these follow in this order. Giving Accept here replaces libcurl's
    // own, and leaving its cookie engine and user agent unset keeps Cookie last.
    QList<QByteArray> lines = {
        "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
        "Accept-Encoding: identity",
        "User-Agent: Mozilla/3.0 (compatible; Indy Library)",
    };
    // With no cookies for the URL, no Cookie line is sent at all.
    if (!cookieHeader.isEmpty())
        lines.append(cookieHeader);
    curl_slist* list = nullptr;
    for (const QByteArray& line : lines) {
        curl_slist* extended = curl_slist_append(list, line.constData());
        // curl_slist_append gives null when it cannot allocate and leaves the old list alone, so
        // that list is freed here before throwing.
        if (extended == nullptr) {
            curl_slist_free_all(list);
            Raise(HttpError(QStringLiteral("Die Anfrage konnte nicht aufgebaut werden")));
        }
        list = extended;
    }
    return HeaderList(list);
}

QByteArray CookieHeader(const QNetworkCookieJar& cookies, const QUrl& url)
{
    QList<QByteArray> pairs;
    for (const QNetworkCookie& cookie : cookies.cookiesForUrl(url))
        pairs.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
    if (pairs.isEmpty())
        return {};
    // Example: cookies a=1 and b=2 give "Cookie: a=1; b=2".
    return "Cookie: " + pairs.join("; ");
}

} // namespace

HttpClient::HttpClient() : cookies_(std::make_unique<QNetworkCookieJar>()) {}

HttpClient::~HttpClient() = default;

void HttpClient::SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total)
{
    connectTimeout = connect;
    totalTimeout = total;
}

QString HttpClient::Get(const QByteArray& url)
{
    // libcurl gets the raw bytes; the parsed form serves for cookie matching and for the host in
    // messages.
    const QUrl parsedUrl = QUrl::fromEncoded(url);
    // Messages name the host only: the query may hold a password.
    const auto transportFailure = [&parsedUrl](CURLcode code) {
        // CURLE_FAILED_INIT also stands for a handle that could not be made, which is then
        // reported as no connection.
        const bool noConnection = code == CURLE_COULDNT_RESOLVE_HOST ||
                                  code == CURLE_COULDNT_CONNECT || code == CURLE_FAILED_INIT;
        return HttpError((noConnection ? QStringLiteral("Keine Verbindung zu %1 möglich: %2")
                                       : QStringLiteral("Die Anfrage an %1 ist gescheitert: %2"))
                             .arg(parsedUrl.host(), QString::fromUtf8(curl_easy_strerror(code))));
    };

    InitialiseCurlOnce();
    const EasyHandle handle(curl_easy_init());
    if (!handle)
        Raise(transportFailure(CURLE_FAILED_INIT));
    // The header list must outlive curl_easy_perform, so it is held until Get returns.
    const HeaderList headers = RequestHeaders(CookieHeader(*cookies_, parsedUrl));
    Answer answer;

    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // A 3xx answer is returned as it is and then fails the status check below.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Always a direct connection, whatever proxy the environment names.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeout.load().count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(totalTimeout.load().count()));
    // Keeps libcurl from using signals for its time-outs, so requests on other threads are not
    // disturbed.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    // An answer that declares a larger body fails before a byte of it is read.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(AnswerCeiling));

    Application::BeforeBlockingCall();
    const CURLcode result = curl_easy_perform(curl);
    // Checked before the general result, because CollectBody's abort shows up as a write error.
    // With the 4 MiB ceiling the message says "4 MiB".
    if (answer.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        Raise(HttpError(QStringLiteral("Die Antwort von %1 ist größer als %2 MiB")
                            .arg(parsedUrl.host())
                            .arg(AnswerCeiling / (1024 * 1024))));
    if (result != CURLE_OK)
        Raise(transportFailure(result));

    // Cookies are stored before the status check, so those set by an error answer are kept too.
    for (const QByteArray& value : answer.setCookieValues)
        cookies_->setCookiesFromUrl(QNetworkCookie::parseCookies(value), parsedUrl);

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Any status outside 200 to 299 is thrown with the raw status line, read as Latin-1, as its
    // message.
    if (status < 200 || status > 299)
        Raise(HttpError(QString::fromLatin1(answer.statusLine)));

    // Stays null when the answer has no Content-Type; QByteArray(nullptr) is then empty.
    const char* contentType = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    return DecodeHttpBody(answer.body, QByteArray(contentType));
}

} // namespace platform
