#pragma once

#include <QByteArray>
#include <QString>

// Decodes the body of an HTTP answer with the character set the answer names: the "charset"
// parameter of its Content-Type; for an XML media type (text/xml, application/xml, */*+xml) without
// one, the document's own byte-order mark or XML declaration (UTF-8 when it shows neither). Without
// a character set, or with one that cannot be mapped, each byte becomes the character of the same
// code (Latin-1).
QString DecodeHttpBody(const QByteArray& body, const QByteArray& contentType);
