/*
 * Checks AnswerReportsSuccess against a table of server answers. The rows expect success only
 * where the upper-case letters OK stand as a word of their own, with no letter or digit touching
 * either side, whether ASCII, beyond ASCII or outside the BMP.
 */
#include "shared/update_answer.h"

#include <QTest>

class TestUpdateAnswer : public QObject
{
    Q_OBJECT
private slots:
    void successIsTheWordOk_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("success");

        QTest::newRow("OK") << QStringLiteral("OK") << true;
        QTest::newRow("OK and line break") << QStringLiteral("OK\n") << true;
        QTest::newRow("OK and CR LF") << QStringLiteral("OK\r\n") << true;
        QTest::newRow("Update OK") << QStringLiteral("Update OK") << true;
        QTest::newRow("OK and address") << QStringLiteral("OK 203.0.113.7") << true;
        QTest::newRow("between punctuation") << QStringLiteral("Status: OK.") << true;
        // The first OK here sits inside NOTOK, so the row passes only if the check goes on past a
        // first match that fails to a later one that stands alone.
        QTest::newRow("second one stands alone") << QStringLiteral("NOTOK, dann OK") << true;

        QTest::newRow("NOTOK") << QStringLiteral("NOTOK") << false;
        QTest::newRow("inside a word") << QStringLiteral("Fehler: TOKEN abgelaufen") << false;
        QTest::newRow("BROKEN") << QStringLiteral("BROKEN") << false;
        QTest::newRow("OKAY") << QStringLiteral("OKAY") << false;
        QTest::newRow("digit before") << QStringLiteral("1OK") << false;
        QTest::newRow("digit after") << QStringLiteral("OK2") << false;
        QTest::newRow("letter beyond ASCII") << QStringLiteral("ÄOK") << false;
        // The character after OK takes two UTF-16 units in the QString; the row expects it to
        // count as a letter all the same.
        QTest::newRow("letter outside the BMP") << QString::fromUtf8("OK\xF0\x9D\x90\x80") << false;
        QTest::newRow("lower case") << QStringLiteral("ok") << false;
        QTest::newRow("mixed case") << QStringLiteral("Ok") << false;
        QTest::newRow("KO") << QStringLiteral("KO") << false;
        // A null QString, holding no text at all, must be no success.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("badauth") << QStringLiteral("badauth\n") << false;
    }

    void successIsTheWordOk()
    {
        QFETCH(QString, answer);
        // QTEST compares the result with the success column of the current row.
        QTEST(AnswerReportsSuccess(answer), "success");
    }
};

QTEST_GUILESS_MAIN(TestUpdateAnswer)
#include "test_update_answer.moc"
