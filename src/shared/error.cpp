#include "error.h"

Error::Error(const QString& message) : std::runtime_error(message.toStdString()) {}

QString WithFullStop(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}
