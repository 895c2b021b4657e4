#pragma once

#include "platform/form.h"
#include "platform/http_client.h"
#include "platform/notification_center.h"
#include "platform/timer.h"
#include "shared/settings_store.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace Ui {
class Client;
}

// The values the main window keeps for the whole run. Nothing of it is saved.
struct WorkingState
{
    QString AktBenutzername;
    QString AktPasswort; // decoded
    QString AktHostname;
    qint32 AktIntervall = 0; // milliseconds
    QString AktEinstellungen;
    QString AktuelleIP;
    QString LetzteIP;
    QString UpdateAntwort;
    QByteArray UpdateURL;
    // The settings file's INI object while ReadEinstellungen runs; null otherwise.
    std::unique_ptr<IniFile> ClientIni;
};

extern WorkingState ClientState;

// The settings file beside argument 0 of the command line; both windows read it there.
QByteArray SettingsFilePath();

// The main window: shows the public address, sends the updates and holds the menu.
class TClient : public platform::Form
{
    Q_OBJECT
public:
    TClient();
    ~TClient() override;

    void ReadEinstellungen();
    void GetIP();
    void UpdateIP();

    // The current HTTP client; every public-address query replaces it.
    std::unique_ptr<platform::HttpClient> TolvexHTTP;
    platform::Timer Minimierungstimer;
    platform::NotificationCenter Win10Info;
    platform::Timer UpdateTimer;

public slots:
    void FormShow();
    void MinimierungstimerTimer();
    void UpdateTimerTimer();
    void UpdateerzwingenClick();
    void BeendenClick();
    void SettingsClick();
    void AboutClick();

private:
    std::unique_ptr<Ui::Client> ui;
};

extern TClient* Client;
