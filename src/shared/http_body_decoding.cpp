/*
 * Picks the character set for an answer body. ParseContentType splits off the media type and its
 * charset parameter, and a named charset wins. An XML type without one goes to DecodeXmlDocument,
 * and anything else is read as Latin-1. DecodeAs also falls back to Latin-1 when Qt knows no
 * decoder for the name.
 */
#include "http_body_decoding.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <optional>

namespace {

struct MediaType
{
    QByteArray type; // lower case, without parameters
    std::optional<QByteArray> charset;
};

MediaType ParseContentType(const QByteArray& contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    // split always yields at least one part, so front() exists even for an empty header.
    MediaType mediaType{parts.front().trimmed().toLower(), std::nullopt};
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        // charset="utf-8" gives utf-8; a lone quote character is kept as it is.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        // A later charset parameter replaces an earlier one.
        mediaType.charset = value;
    }
    return mediaType;
}

bool IsXml(const QByteArray& mediaType)
{
    return mediaType == "text/xml" || mediaType == "application/xml" || mediaType.endsWith("+xml");
}

// The encoding named by the XML declaration at the start of the document, if there is one.
std::optional<QByteArray> DeclaredXmlEncoding(const QByteArray& body)
{
    static const QRegularExpression declaration(
        QStringLiteral(R"(^<\?xml\s[^>]*?\bencoding\s*=\s*["']([A-Za-z][A-Za-z0-9._-]*)["'])"));
    // Only the first 256 bytes are searched, read as Latin-1 so that every byte maps to one
    // character.
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(body.left(256)));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLatin1();
}

QString DecodeAs(const QByteArray& body, const QByteArray& charset)
{
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return QString::fromLatin1(body);
    return decoder.decode(body);
}

QString DecodeXmlDocument(const QByteArray& body)
{
    // A byte-order mark (or the UTF-16/32 form of the opening "<") outranks the declaration.
    if (const auto encoding = QStringConverter::encodingForData(body, u'<')) {
        QStringDecoder decoder(*encoding);
        return decoder.decode(body);
    }
    return DecodeAs(body, DeclaredXmlEncoding(body).value_or("UTF-8"));
}

} // namespace

QString DecodeHttpBody(const QByteArray& body, const QByteArray& contentType)
{
    const MediaType mediaType = ParseContentType(contentType);
    if (mediaType.charset)
        return DecodeAs(body, *mediaType.charset);
    if (IsXml(mediaType.type))
        return DecodeXmlDocument(body);
    return QString::fromLatin1(body);
}
