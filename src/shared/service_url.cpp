/*
 * Keeps the service base address and builds request addresses from it with a percent-encoded
 * query.
 */
#include "service_url.h"

#include <QUrl>

namespace {

QString& BaseAddress()
{
    static QString baseAddress = QStringLiteral("http://tolvex.example");
    return baseAddress;
}

// Characters that stay readable in a query value without being taken for a separator.
const QByteArray kUnencodedInValues = "!$'()*,;:@/?";

} // namespace

QString ServiceBaseAddress()
{
    return BaseAddress();
}

void SetServiceBaseAddress(const QString& baseAddress)
{
    QString trimmed = baseAddress;
    while (trimmed.endsWith(u'/'))
        trimmed.chop(1);
    BaseAddress() = trimmed;
}

QByteArray ServiceUrl(const QString& path, const QList<std::pair<QString, QString>>& query)
{
    QByteArray url = (BaseAddress() + path).toUtf8();
    char separator = '?';
    for (const auto& [key, value] : query) {
        // A value "a b&c" goes out as a%20b%26c, so its '&' cannot start a new pair.
        url += separator + key.toUtf8() + '=' + QUrl::toPercentEncoding(value, kUnencodedInValues);
        separator = '&';
    }
    return url;
}
