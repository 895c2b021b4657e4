#include "gui_application.h"

#include <QList>
#include <QMutex>
#include <QScopeGuard>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// A message with copies of its context's texts: they need not outlive the call.
struct HeldMessage
{
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

QMutex heldMessagesMutex;
QList<HeldMessage> heldMessages;

void HoldMessageOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // While the application object is being created, Qt's only fatal message is that no
    // platform could be set up: without a display there is none.
    if (type == QtFatalMsg) {
        std::fputs("Es konnte keine Anzeige geöffnet werden.\n", stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    const QMutexLocker lock(&heldMessagesMutex);
    heldMessages.append(
        {type, context.file, context.line, context.function, context.category, text});
}

const char* NullWhenEmpty(const QByteArray& text)
{
    return text.isEmpty() ? nullptr : text.constData();
}

} // namespace

std::unique_ptr<QApplication> CreateGuiApplication(int& argc, char** argv)
{
    const QtMessageHandler previousHandler = qInstallMessageHandler(HoldMessageOrEnd);
    QList<HeldMessage> held;
    std::unique_ptr<QApplication> application;
    {
        const auto restoreHandler = qScopeGuard([previousHandler, &held] {
            qInstallMessageHandler(previousHandler);
            const QMutexLocker lock(&heldMessagesMutex);
            held.swap(heldMessages);
        });
        application = std::make_unique<QApplication>(argc, argv);
    }
    // Created: the held messages go where they would have gone.
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(NullWhenEmpty(message.file), message.line,
                                         NullWhenEmpty(message.function),
                                         NullWhenEmpty(message.category));
        qt_message_output(message.type, context, message.text);
    }
    return application;
}

} // namespace platform
