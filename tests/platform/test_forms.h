#pragma once

#include "platform/form.h"

#include <QStringList>
#include <functional>

// Windows for the platform tests: each logs its show and close handlers and runs what a test
// hands it there.
class LoggingForm : public platform::Form
{
    Q_OBJECT
public:
    LoggingForm(const QString& name, bool shownAtCreation);

    static QStringList log;

    std::function<void()> onShow;
    std::function<void(platform::CloseAction&)> onClose;

public slots:
    void FormShow();
    void FormClose(platform::CloseAction& Action);
};

struct MainTestForm : LoggingForm
{
    MainTestForm();
    static std::function<void(MainTestForm&)> configure;
};
struct SecondTestForm : LoggingForm
{
    SecondTestForm();
    static std::function<void(SecondTestForm&)> configure;
};
struct ThirdTestForm : LoggingForm
{
    ThirdTestForm();
};

extern MainTestForm* MainWindow;
extern SecondTestForm* SecondWindow;
extern ThirdTestForm* ThirdWindow;
