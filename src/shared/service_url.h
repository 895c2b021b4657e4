#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

// The service base address: scheme and host, optionally a port. A build setting; tests replace it.
QString ServiceBaseAddress();
// A trailing "/" is dropped, so that every path (which begins with "/") can be appended as it is.
void SetServiceBaseAddress(const QString& baseAddress);

// The base address, the path and, when the query is not empty, "?" and the key=value pairs joined
// by "&". Keys go out as given; values are percent-encoded as UTF-8 except for ASCII letters,
// digits and -._~!$'()*,;:@/? so that no character of a value can change how the service reads the
// query.
QByteArray ServiceUrl(const QString& path, const QList<std::pair<QString, QString>>& query = {});
