/*
 * Builds the About window from its layout; its bound button closes it.
 */
#include "client/info.h"

#include "ui_Info.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox() : ui(std::make_unique<Ui::AboutBox>())
{
    ui->setupUi(this);
    // Runs after setupUi, which sets the handler bindings it checks and connects.
    LayoutLoaded();
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::Button1Click()
{
    Close();
}
