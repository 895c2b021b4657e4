#pragma once

#include "platform/form.h"

#include <memory>

namespace Ui {
class AboutBox;
}

// The About window: program name, version and a short description, closed with OK.
class TAboutBox : public platform::Form
{
    Q_OBJECT
public:
    TAboutBox();
    ~TAboutBox() override;

public slots:
    void Button1Click();

private:
    std::unique_ptr<Ui::AboutBox> ui;
};

extern TAboutBox* AboutBox;
