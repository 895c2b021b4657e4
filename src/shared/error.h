#pragma once

#include <QString>
#include <exception>
#include <stdexcept>
#include <type_traits>

class Error;

// Throws error, recording the code address of the call: the place that raised the failure, for
// the start-up failure report. Every Error is thrown through it. Kept out of line, so that its
// return address always lies in the raising function, however the compiler inlines that one.
template <class E> [[noreturn]] [[gnu::noinline]] void Raise(E error);

// Base of every failure the program raises itself. The message is UTF-8 and never holds a
// password; the code address is where the error was raised (null when it was thrown otherwise).
class Error : public std::runtime_error
{
public:
    explicit Error(const QString& message);

    QString Message() const { return QString::fromUtf8(what()); }
    const void* CodeAddress() const { return codeAddress_; }

private:
    template <class E> friend void Raise(E error);

    const void* codeAddress_ = nullptr;
};

template <class E> void Raise(E error)
{
    static_assert(std::is_base_of_v<Error, E>, "Raise throws program errors only");
    // One byte back: the address then lies inside the call instruction, not past it, where a
    // call that never returns may be followed by the next function.
    static_cast<Error&>(error).codeAddress_ =
        static_cast<const char*>(__builtin_return_address(0)) - 1;
    throw error;
}

// A text that is no number where a number is required.
class ConvertError : public Error
{
public:
    using Error::Error;
};

// The message of an escaped failure: what() of a standard exception, taken as UTF-8, or
// "Unbekannter Fehler".
QString MessageOf(const std::exception_ptr& failure);

// The message as the program shows it: a full stop is appended when the message is not empty
// and its last character's code lies above that of ".".
QString WithFullStop(const QString& message);
