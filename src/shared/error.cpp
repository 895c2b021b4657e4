/*
 * Builds Error messages from Qt text and turns failures and messages into the text that is shown.
 */
#include "error.h"

Error::Error(const QString& message) : std::runtime_error(message.toStdString()) {}

QString WithFullStop(const QString& message)
{
    // "Fehler" ends in 'r' (0x72, above 0x2E) and gains a stop; a message ending in ')' (0x29)
    // stays as it is.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

QString MessageOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& known) {
        return QString::fromUtf8(known.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}
