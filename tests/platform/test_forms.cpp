/*
 * Builds the test windows and holds their shared log and hooks. Each LoggingForm names itself,
 * binds OnShow and OnClose to FormShow and FormClose, fixes its size and only then loads its
 * layout; each handler appends "name.show" or "name.close" to the static log before running any
 * hook a test set.
 */
#include "test_forms.h"

QStringList LoggingForm::log;
std::function<void(MainTestForm&)> MainTestForm::configure;
std::function<void(SecondTestForm&)> SecondTestForm::configure;
MainTestForm* MainWindow = nullptr;
SecondTestForm* SecondWindow = nullptr;
ThirdTestForm* ThirdWindow = nullptr;

LoggingForm::LoggingForm(const QString& name, bool shownAtCreation)
{
    setObjectName(name);
    setProperty("OnShow", "FormShow");
    setProperty("OnClose", "FormClose");
    setProperty("shownAtCreation", shownAtCreation);
    setFixedSize(120, 80);
    LayoutLoaded();
}

void LoggingForm::FormShow()
{
    log << objectName() + ".show";
    if (onShow)
        onShow();
}

void LoggingForm::FormClose(platform::CloseAction& Action)
{
    log << objectName() + ".close";
    if (onClose)
        onClose(Action);
}

MainTestForm::MainTestForm() : LoggingForm(QStringLiteral("main"), false)
{
    // Runs after LoggingForm has loaded the layout, so the hook works on the finished window.
    if (configure)
        configure(*this);
}

SecondTestForm::SecondTestForm() : LoggingForm(QStringLiteral("second"), true)
{
    if (configure)
        configure(*this);
}

ThirdTestForm::ThirdTestForm() : LoggingForm(QStringLiteral("third"), false) {}
