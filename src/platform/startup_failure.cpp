#include "startup_failure.h"

#include "shared/error.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <memory>
#include <typeinfo>

namespace platform {

namespace {

QString ClassName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : type.name());
}

QString ProgramFileName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// The address within the program file, so that it means the same on every run.
QString CodeAddress(const std::exception& failure)
{
    const auto* error = dynamic_cast<const Error*>(&failure);
    if (error == nullptr || error->CodeAddress() == nullptr)
        return QStringLiteral("unbekannt");
    const auto address = reinterpret_cast<quintptr>(error->CodeAddress());
    Dl_info info{};
    quintptr base = 0;
    if (dladdr(error->CodeAddress(), &info) != 0)
        base = reinterpret_cast<quintptr>(info.dli_fbase);
    return QStringLiteral("0x%1").arg(address - base, 0, 16);
}

// Text from outside the program (a service's status line, a file name) goes to a terminal:
// control characters, C1 ones included, are written visibly (ESC as \x1B) so that they cannot
// move the cursor, clear the screen or set the window title.
QString Escaped(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
            escaped +=
                QStringLiteral("\\x") + QString::number(code, 16).toUpper().rightJustified(2, u'0');
        else
            escaped += c;
    }
    return escaped;
}

// Unlike the error dialog, the report ends every message with a full stop unless it has one.
QString EndingWithFullStop(const QString& message)
{
    return message.endsWith(u'.') ? message : message + u'.';
}

int Report(const QString& className, const QString& address, const QString& message)
{
    const QString report = QStringLiteral("Ausnahme %1 in Modul %2 bei %3:\n%4\n")
                               .arg(Escaped(className), Escaped(ProgramFileName()), address,
                                    Escaped(EndingWithFullStop(message)));
    std::fputs(report.toUtf8().constData(), stderr);
    std::fflush(stderr);
    return 1;
}

} // namespace

int ReportStartupFailure(const std::exception_ptr& failure)
{
    const QString message = MessageOf(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& known) {
        return Report(ClassName(typeid(known)), CodeAddress(known), message);
    } catch (...) {
        return Report(QStringLiteral("unbekannt"), QStringLiteral("unbekannt"), message);
    }
}

} // namespace platform
