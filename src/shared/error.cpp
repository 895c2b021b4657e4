#include "error.h"

Error::Error(const QString& message)
    : std::runtime_error(message.toStdString()), codeAddress_(__builtin_return_address(0))
{
}

QString WithFullStop(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}
