/*
 * Tests the stored password form: each character's code plus PasswordKey is written as upper-case
 * hexadecimal, two digits while the sum is at most 0xFF and more above it; decoding reads
 * two-digit groups, subtracts the key modulo 0x10000 and drops an odd last character. HexToInt and
 * the check for the two-digit limit are tested on their own.
 */
#include "shared/password_encoding.h"

#include <QTest>

namespace {

// The two-digit group of a code within the stored form's limit, for whichever key is built in.
QString Pair(int code)
{
    // rightJustified pads a one-digit sum to two but never shortens, so a sum above 0xFF keeps
    // three or more digits.
    return QString::number(code + PasswordKey, 16).toUpper().rightJustified(2, u'0');
}

QString Unit(char16_t code)
{
    return QString(QChar(code));
}

} // namespace

class TestPasswordEncoding : public QObject
{
    Q_OBJECT

private slots:
    void encode_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("letters") << "aZ" << Pair('a') + Pair('Z');
        QTest::newRow("code 0") << Unit(0) << Pair(0);
        // A sum of 0xFF gives FF; one code higher gives 0x100, the first three-digit group.
        QTest::newRow("last code within the limit") << Unit(0xFF - PasswordKey) << "FF";
        QTest::newRow("first code above the limit")
            << Unit(0x100 - PasswordKey) << "100"; // three digits, upper case
        QTest::newRow("top code") << Unit(0xFFFF)
                                  << QString::number(0xFFFF + PasswordKey, 16).toUpper();
    }
    void encode()
    {
        QFETCH(QString, password);
        QFETCH(QString, encoded);
        QCOMPARE(Verschluesseln(password), encoded);
    }

    void decode_data()
    {
        QTest::addColumn<QString>("encoded");
        QTest::addColumn<QString>("password");
        QTest::newRow("empty") << QString() << QString();
        // A lone digit is an odd trailing character and is dropped, leaving nothing.
        QTest::newRow("single character") << "4" << QString();
        QTest::newRow("odd length drops the last character") << Pair('a') + Pair('b') + "7"
                                                             << "ab";
        QTest::newRow("lower-case digits") << Pair(0xAB).toLower() << Unit(0xAB);
        QTest::newRow("FF") << "FF" << Unit(0xFF - PasswordKey);
        QTest::newRow("pair equal to the key is code 0") << Pair(0) << Unit(0);
        // 00 minus the key is negative and wraps to 0x10000 - PasswordKey.
        QTest::newRow("pair below the key wraps to the top")
            << "00" + Pair('x') << Unit(0x10000 - PasswordKey) + "x";
        // ZZ reads as 0 just like 00, hence the same wrapped code.
        QTest::newRow("no digits count as 0") << "ZZ" << Unit(0x10000 - PasswordKey);
    }
    void decode()
    {
        QFETCH(QString, encoded);
        QFETCH(QString, password);
        QCOMPARE(Entschluesseln(encoded), password);
    }

    void hexToInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint32>("value");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("1F") << "1F" << 31;
        QTest::newRow("ff") << "ff" << 255;
        // Values wrap to 32 bits: FFFFFFFF is -1 and 80000000 the minimum.
        QTest::newRow("eight F") << "FFFFFFFF" << -1;
        QTest::newRow("top bit set") << "80000000" << std::numeric_limits<qint32>::min();
        // A ninth digit shifts the leading 1 out of the 32 bits, leaving 0.
        QTest::newRow("nine digits keep the last eight") << "100000000" << 0;
        // G adds 0 in its place, so 1 * 16 + 0 = 16; likewise the minus sign adds 0 ahead of the
        // 1, leaving 1.
        QTest::newRow("non-digit takes a place as 0") << "1G" << 16;
        QTest::newRow("sign is no digit") << "-1" << 1;
    }
    void hexToInt()
    {
        QFETCH(QString, text);
        QFETCH(qint32, value);
        QCOMPARE(HexToInt(text), value);
    }

    void everyCodeWithinTheLimitReadsBack()
    {
        QString password;
        for (int code = 0; code <= 0xFF - PasswordKey; ++code)
            password += QChar(char16_t(code));
        const QString encoded = Verschluesseln(password);
        // Every code in this range encodes to two digits, hence exactly twice the length.
        QCOMPARE(encoded.size(), 2 * password.size());
        QCOMPARE(Entschluesseln(encoded), password);
    }

    void storedFormLimit()
    {
        QVERIFY(IsWithinStoredFormLimit(QString()));
        QVERIFY(IsWithinStoredFormLimit(QStringLiteral("Passwort") + Unit(0xFF - PasswordKey)));
        QVERIFY(!IsWithinStoredFormLimit(QStringLiteral("Passwort") + Unit(0x100 - PasswordKey)));
        QVERIFY(!IsWithinStoredFormLimit(Unit(0x20AC)));
    }
};

QTEST_GUILESS_MAIN(TestPasswordEncoding)
#include "test_password_encoding.moc"
