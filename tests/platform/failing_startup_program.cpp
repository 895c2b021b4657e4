// A program on the platform layer whose main window fails in its start-up show handler.
#include "platform/application.h"
#include "platform/startup_failure.h"
#include "shared/error.h"
#include "test_forms.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication qtApplication(argc, argv);
    platform::Application application(argv[0]);
    MainTestForm::configure = [](MainTestForm& form) {
        form.onShow = [] { throw ConvertError(QStringLiteral("'x' ist kein gültiger Wert")); };
    };
    try {
        application.Initialize();
        application.CreateForm(MainWindow);
        application.CreateForm(SecondWindow);
        return application.Run();
    } catch (...) {
        return platform::ReportStartupFailure(std::current_exception());
    }
}
