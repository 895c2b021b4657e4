/*
 * Encodes the stored password unit by unit as hexadecimal with the key added, and decodes it back
 * pair by pair.
 */
#include "password_encoding.h"

namespace {

quint32 HexDigitValue(char16_t code)
{
    if (code >= u'0' && code <= u'9')
        return code - u'0';
    if (code >= u'A' && code <= u'F')
        return code - u'A' + 10;
    if (code >= u'a' && code <= u'f')
        return code - u'a' + 10;
    return 0;
}

} // namespace

QString Verschluesseln(const QString& Passwort)
{
    QString encoded;
    encoded.reserve(Passwort.size() * 2);
    for (const QChar unit : Passwort) {
        // With a key of 3, 'A' (0x41) gives "44" and the code unit 0xFFFE gives "10001".
        const int sum = unit.unicode() + PasswordKey; // may exceed 0xFFFF: the group grows
        encoded += QString::number(sum, 16).toUpper().rightJustified(2, u'0');
    }
    return encoded;
}

QString Entschluesseln(const QString& Passwort)
{
    QString decoded;
    decoded.reserve(Passwort.size() / 2);
    // Stepping by two while a full pair remains drops a last odd character.
    for (qsizetype position = 0; position + 1 < Passwort.size(); position += 2) {
        const quint32 pair = static_cast<quint32>(HexToInt(Passwort.mid(position, 2)));
        decoded += QChar(static_cast<char16_t>((pair - PasswordKey) & 0xFFFFu));
    }
    return decoded;
}

qint32 HexToInt(const QString& S)
{
    quint32 value = 0;
    for (const QChar unit : S)
        value = value * 16 + HexDigitValue(unit.unicode());
    return static_cast<qint32>(value);
}

bool IsWithinStoredFormLimit(const QString& Passwort)
{
    for (const QChar unit : Passwort) {
        // With a key of 3 the limit is 0xFC, so 'ü' (0xFC) passes and 'ý' (0xFD) does not.
        if (unit.unicode() > 0xFF - PasswordKey)
            return false;
    }
    return true;
}
