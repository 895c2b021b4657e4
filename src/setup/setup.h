#pragma once

#include "platform/form.h"
#include "platform/http_client.h"
#include "shared/settings_store.h"

#include <QString>
#include <memory>

namespace Ui {
class SetupForm;
}

// "Ja" once a save in this run has written the settings file; never loaded or stored.
extern QString SetupGespeichert;
// The settings file's INI object while the settings window reads or saves; null otherwise.
extern std::unique_ptr<IniFile> SetupIni;

// The settings window: logs in to the service, offers the account's hosts and saves the settings.
class TSetupForm : public platform::Form
{
    Q_OBJECT
public:
    TSetupForm();
    ~TSetupForm() override;

    void ReadEinstellungen();

    // The window's own HTTP client; it keeps its cookies for the whole run.
    platform::HttpClient TolvexHTTP;

public slots:
    void LoginBClick();
    void FormShow();
    void FormClose(platform::CloseAction& Action);
    void SpeichernClick();

private:
    void ShowHostControls();

    std::unique_ptr<Ui::SetupForm> ui;
};

extern TSetupForm* SetupForm;
