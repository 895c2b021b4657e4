/*
 * Reads decimal text strictly: DecimalInt32 gives an optional result, and StrToInt turns its
 * absence into a ConvertError.
 */
#include "str_to_int.h"

#include "error.h"

#include <limits>

std::optional<qint32> DecimalInt32(QStringView text)
{
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        text = text.sliced(1);
    if (text.isEmpty())
        return std::nullopt;
    // The limit is one higher for negatives, so "-2147483648" fits but "2147483648" does not. The
    // 64-bit sum stops as soon as it passes the limit, so it cannot overflow.
    const qint64 limit = negative ? -qint64(std::numeric_limits<qint32>::min())
                                  : qint64(std::numeric_limits<qint32>::max());
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<qint32>(negative ? -value : value);
}

qint32 StrToInt(const QString& text)
{
    const std::optional<qint32> value = DecimalInt32(text);
    if (!value)
        Raise(ConvertError(QStringLiteral("'%1' ist kein gültiger ganzzahliger Wert").arg(text)));
    return *value;
}
