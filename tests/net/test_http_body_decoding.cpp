/*
 * Table-driven checks of DecodeHttpBody, which turns a response body into text given the value of
 * its Content-Type header. The rows fix the order the decoder must follow: a charset parameter
 * comes first; only for XML media types, a byte-order mark or the encoding named in the XML
 * declaration comes next; XML with neither falls back to UTF-8. Latin-1 is used whenever no known
 * encoding is found.
 */
#include "shared/http_body_decoding.h"

#include <QTest>

class TestHttpBodyDecoding : public QObject
{
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no content type: bytes as Latin-1")
            << QByteArray() << QByteArray("\xE9\x80") << QStringLiteral("é\u0080");
        QTest::newRow("no charset: bytes as Latin-1")
            << QByteArray("text/plain") << QByteArray("1.2.3.4 \xE9")
            << QStringLiteral("1.2.3.4 é");
        QTest::newRow("utf-8") << QByteArray("text/html; charset=utf-8") << QByteArray("\xC3\xA9")
                               << QStringLiteral("é");
        // There is no blank after the semicolon, the parameter name is upper-case and the value is
        // quoted, yet the charset must still be recognised.
        QTest::newRow("quoted, upper-case parameter name")
            << QByteArray("text/html;Charset=\"UTF-8\"") << QByteArray("\xC3\xA9")
            << QStringLiteral("é");
        QTest::newRow("windows-1252") << QByteArray("text/plain; charset=windows-1252")
                                      << QByteArray("\x80") << QStringLiteral("€");
        // An unknown charset does not fail: the two UTF-8 bytes come out as two separate Latin-1
        // characters.
        QTest::newRow("unknown charset: Latin-1") << QByteArray("text/plain; charset=x-no-such-set")
                                                  << QByteArray("\xC3\xA9") << QStringLiteral("Ã©");
        QTest::newRow("xml declaration")
            << QByteArray("text/xml")
            << QByteArray("<?xml version=\"1.0\" encoding='windows-1252'?><a>\x80</a>")
            << QStringLiteral("<?xml version=\"1.0\" encoding='windows-1252'?><a>€</a>");
        QTest::newRow("xml without declaration: UTF-8")
            << QByteArray("application/xml") << QByteArray("<a>\xC3\xA9</a>")
            << QStringLiteral("<a>é</a>");
        // The length 10 is given explicitly because the literal holds zero bytes, where the
        // one-argument constructor would stop. The byte-order mark selects UTF-16 and is not part
        // of the result.
        QTest::newRow("+xml with UTF-16 byte-order mark")
            << QByteArray("application/atom+xml") << QByteArray("\xFF\xFE<\0a\0>\0\xE9\0", 10)
            << QStringLiteral("<a>é");
        QTest::newRow("xml declaring an unknown encoding: Latin-1")
            << QByteArray("text/xml")
            << QByteArray("<?xml version=\"1.0\" encoding=\"x-unknown\"?>\xC3\xA9")
            << QStringLiteral("<?xml version=\"1.0\" encoding=\"x-unknown\"?>Ã©");
        // A charset in the header wins over a conflicting declaration inside the body.
        QTest::newRow("charset outranks the xml declaration")
            << QByteArray("text/xml; charset=iso-8859-1")
            << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\xC3\xA9")
            << QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>Ã©");
        QTest::newRow("declaration ignored outside xml")
            << QByteArray("text/plain")
            << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\xC3\xA9")
            << QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>Ã©");
    }

    void decode()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(DecodeHttpBody(body, contentType), expected);
    }
};

QTEST_GUILESS_MAIN(TestHttpBodyDecoding)
#include "test_http_body_decoding.moc"
