#include "client/info.h"
#include "client/programm.h"
#include "platform/application.h"
#include "platform/gui_application.h"
#include "platform/startup_failure.h"
#include "setup/setup.h"
#include "shared/service_url.h"

#include <QApplication>
#include <csignal>

int main(int argc, char* argv[])
{
    // Under a file size limit (ulimit -f) a write past it must fail, so that the settings writer
    // can keep the file whole, rather than end the program in the middle of it. Set first thing
    // here: which signals a process ignores is the program's choice, not the platform library's.
    std::signal(SIGXFSZ, SIG_IGN);
    const QByteArray argument0 = argc > 0 ? QByteArray(argv[0]) : QByteArray();
    // The program takes no options: Qt sees argument 0 alone.
    int qtArgumentCount = argc > 0 ? 1 : 0;
    const std::unique_ptr<QApplication> qtApplication =
        platform::CreateGuiApplication(qtArgumentCount, argv);
    // The pictures live in the windows' static library; nothing else would pull them in.
    Q_INIT_RESOURCE(resources);
    SetServiceBaseAddress(QStringLiteral(TOLVEX_SERVICE_URL));

    platform::Application Application(argument0);
    try {
        Application.Initialize();
        Application.CreateForm(Client);
        Application.CreateForm(SetupForm);
        Application.CreateForm(AboutBox);
        return Application.Run();
    } catch (...) {
        return platform::ReportStartupFailure(std::current_exception());
    }
}
