#pragma once

#include <QString>
#include <stdexcept>

// Base of every failure the program raises itself. The message is UTF-8 and never holds a
// password; the code address is where the error was raised, for the start-up failure report.
class Error : public std::runtime_error
{
public:
    [[gnu::noinline]] explicit Error(const QString& message);

    QString Message() const { return QString::fromUtf8(what()); }
    const void* CodeAddress() const { return codeAddress_; }

private:
    const void* codeAddress_;
};

// A text that is no number where a number is required.
class ConvertError : public Error
{
public:
    using Error::Error;
};

// The message as the program shows it: a full stop is appended when the message is not empty
// and its last character's code lies above that of ".".
QString WithFullStop(const QString& message);
