/*
 * Checks ServiceUrl, which joins the process-wide service base address, a path and an ordered list
 * of query pairs into URL bytes. cleanup sets the base address that every expectation here
 * assumes, since SetServiceBaseAddress changes state shared by all the tests. The encoding rows
 * fix which characters stay literal and which are percent-encoded.
 */
#include "shared/service_url.h"

#include <QTest>

class TestServiceUrl : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { SetServiceBaseAddress(QStringLiteral("http://tolvex.example")); }

    void pathWithoutQuery()
    {
        QCOMPARE(ServiceUrl(QStringLiteral("/ip.php")), QByteArray("http://tolvex.example/ip.php"));
    }

    void baseAddressLosesTrailingSlashAndKeepsItsPort()
    {
        // Dropping the trailing slash means that joining a path which starts with a slash never
        // yields two slashes in a row.
        SetServiceBaseAddress(QStringLiteral("http://127.0.0.1:8080/"));
        QCOMPARE(ServiceBaseAddress(), QStringLiteral("http://127.0.0.1:8080"));
        QCOMPARE(ServiceUrl(QStringLiteral("/ip.php")), QByteArray("http://127.0.0.1:8080/ip.php"));
    }

    void keysInOrderWithEmptyValues()
    {
        // Keys keep the order given, and each empty value still produces key=.
        const QByteArray url =
            ServiceUrl(QStringLiteral("/update.php"), {{QStringLiteral("user"), QString()},
                                                       {QStringLiteral("password"), QString()},
                                                       {QStringLiteral("host"), QString()}});
        QCOMPARE(url, QByteArray("http://tolvex.example/update.php?user=&password=&host="));
    }

    void valueEncoding_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("letters, digits, unreserved")
            << QStringLiteral("aZ09-._~") << QByteArray("aZ09-._~");
        // Sub-delimiters other than & and = stay literal, and so do / and ?, which are allowed
        // inside a query.
        QTest::newRow("sub-delimiters kept")
            << QStringLiteral("!$'()*,;:@/?") << QByteArray("!$'()*,;:@/?");
        QTest::newRow("separators encoded") << QStringLiteral("a&b=c") << QByteArray("a%26b%3Dc");
        // + is encoded so that it is not read as a blank, % so that it is not taken as an escape,
        // and # so that it does not end the query.
        QTest::newRow("plus, percent, hash") << QStringLiteral("+%#") << QByteArray("%2B%25%23");
        QTest::newRow("blanks") << QStringLiteral(" x ") << QByteArray("%20x%20");
        // ä becomes the escapes of its two UTF-8 bytes, € the escapes of its three.
        QTest::newRow("non-ASCII as UTF-8")
            << QStringLiteral("ä€") << QByteArray("%C3%A4%E2%82%AC");
        QTest::newRow("controls and quotes") << QStringLiteral("\t\"<>[]\\^`{|}")
                                             << QByteArray("%09%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D");
    }

    void valueEncoding()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, encoded);
        // The same value goes under both keys, which shows that user and password are encoded
        // alike.
        QCOMPARE(ServiceUrl(QStringLiteral("/userhosts.php"),
                            {{QStringLiteral("user"), value}, {QStringLiteral("password"), value}}),
                 "http://tolvex.example/userhosts.php?user=" + encoded + "&password=" + encoded);
    }
};

QTEST_GUILESS_MAIN(TestServiceUrl)
#include "test_service_url.moc"
