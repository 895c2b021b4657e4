#include "str_to_int.h"

#include "error.h"

#include <limits>

qint32 StrToInt(const QString& text)
{
    const auto fail = [&text]() -> ConvertError {
        return ConvertError(QStringLiteral("'%1' ist kein gültiger ganzzahliger Wert").arg(text));
    };
    qsizetype position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == u'-' || text[position] == u'+')) {
        negative = text[position] == u'-';
        ++position;
    }
    if (position == text.size())
        Raise(fail());
    const qint64 limit = negative ? -qint64(std::numeric_limits<qint32>::min())
                                  : qint64(std::numeric_limits<qint32>::max());
    qint64 value = 0;
    for (; position < text.size(); ++position) {
        const char16_t c = text[position].unicode();
        if (c < u'0' || c > u'9')
            Raise(fail());
        value = value * 10 + (c - u'0');
        if (value > limit)
            Raise(fail());
    }
    return static_cast<qint32>(negative ? -value : value);
}
