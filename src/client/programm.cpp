#include "programm.h"

#include "info.h"
#include "platform/application.h"
#include "platform/fitted_label_text.h"
#include "setup/setup.h"
#include "shared/password_encoding.h"
#include "shared/service_url.h"
#include "shared/settings_keys.h"
#include "shared/update_answer.h"
#include "ui_Programm.h"

WorkingState ClientState;
TClient* Client = nullptr;

namespace {
const QString SuccessMark = QStringLiteral("OK");
const QString NotificationName = QStringLiteral("Tolvex-Client");

// Settings the user never saved (a first run, an unreadable file, a file marked otherwise) send
// no update.
bool WorkingSettingsComplete()
{
    return ClientState.AktEinstellungen == SettingsKeys::CompletionMark;
}
} // namespace

QByteArray SettingsFilePath()
{
    return SettingsPath(platform::Application::Instance().ParamStr0());
}

TClient::TClient()
    : TolvexHTTP(std::make_unique<platform::HttpClient>()),
      Minimierungstimer(200, true, [this] { MinimierungstimerTimer(); }),
      UpdateTimer(6000, true, [this] { UpdateTimerTimer(); }), ui(std::make_unique<Ui::Client>())
{
    ui->setupUi(this);
    LayoutLoaded();
}

TClient::~TClient() = default;

void TClient::ReadEinstellungen()
{
    // A settings file that cannot be read leaves the values read so far; nothing is reported.
    try {
        ClientState.ClientIni = std::make_unique<IniFile>(SettingsFilePath());
        IniFile& ini = *ClientState.ClientIni;
        ClientState.AktBenutzername =
            ini.ReadString(SettingsKeys::Section, SettingsKeys::Benutzername, {});
        ClientState.AktPasswort =
            Entschluesseln(ini.ReadString(SettingsKeys::Section, SettingsKeys::Passwort, {}));
        ClientState.AktHostname = ini.ReadString(SettingsKeys::Section, SettingsKeys::Hostname, {});
        // Minutes to milliseconds, keeping the low 32 bits of a product that does not fit.
        const auto minutes = static_cast<quint32>(
            ini.ReadInteger(SettingsKeys::Section, SettingsKeys::UpdateIntervall, 1));
        ClientState.AktIntervall = static_cast<qint32>(minutes * 60000u);
        UpdateTimer.SetInterval(ClientState.AktIntervall);
        ClientState.AktEinstellungen =
            ini.ReadString(SettingsKeys::Section, SettingsKeys::Einstellungen, {});
        ini.Release();
    } catch (...) {
    }
    ClientState.ClientIni.reset();
}

void TClient::GetIP()
{
    // A failed query leaves the address empty and the shown one as it was; nothing is reported.
    try {
        TolvexHTTP = std::make_unique<platform::HttpClient>();
        ClientState.AktuelleIP.clear();
        ClientState.AktuelleIP = TolvexHTTP->Get(ServiceUrl(QStringLiteral("/ip.php")));
        // An address too wide for the label (IPv6) is shown in a smaller size.
        platform::SetTextShrunkToFit(*ui->IPAdresseL, ClientState.AktuelleIP);
    } catch (...) {
    }
}

void TClient::UpdateIP()
{
    const std::unique_ptr<platform::Notification> notification = Win10Info.CreateNotification();

    ClientState.UpdateURL = ServiceUrl(QStringLiteral("/update.php"),
                                       {{QStringLiteral("user"), ClientState.AktBenutzername},
                                        {QStringLiteral("password"), ClientState.AktPasswort},
                                        {QStringLiteral("host"), ClientState.AktHostname}});
    ClientState.UpdateAntwort = TolvexHTTP->Get(ClientState.UpdateURL);
    const bool succeeded = AnswerReportsSuccess(ClientState.UpdateAntwort);
    if (succeeded)
        ClientState.UpdateAntwort = SuccessMark;

    GetIP();

    const QString text = succeeded ? QStringLiteral("IP-Update erfolgreich")
                                   : QStringLiteral("IP-Update fehlgeschlagen");
    // The update has been answered; a notification that cannot be shown is no failure of it.
    try {
        if (notification) {
            notification->Name = NotificationName;
            notification->Title = NotificationName;
            notification->AlertBody = text;
            Win10Info.PresentNotification(*notification);
        }
    } catch (...) {
    }
}

void TClient::FormShow()
{
    ReadEinstellungen();
    if (!WorkingSettingsComplete()) {
        // First run: the whole setup happens inside the settings window's modal showing.
        Minimierungstimer.SetEnabled(false);
        SetupForm->ShowModal();
        return;
    }
    UpdateIP();
    ClientState.LetzteIP = ClientState.AktuelleIP;
    SetupForm->SetVisible(false);
}

void TClient::UpdateTimerTimer()
{
    GetIP();
    if (ClientState.AktuelleIP == ClientState.LetzteIP)
        return;
    ReadEinstellungen();
    // LetzteIP stays, so the change is still reported once the settings are complete.
    if (!WorkingSettingsComplete())
        return;
    UpdateIP();
    ClientState.LetzteIP = ClientState.AktuelleIP;
}

void TClient::MinimierungstimerTimer()
{
    Minimize();
    Minimierungstimer.SetEnabled(false);
}

void TClient::UpdateerzwingenClick()
{
    ReadEinstellungen();
    GetIP();
    if (!WorkingSettingsComplete())
        return;
    UpdateIP();
}

void TClient::BeendenClick()
{
    Close();
}

void TClient::SettingsClick()
{
    SetupForm->Show();
}

void TClient::AboutClick()
{
    AboutBox->ShowModal();
}
