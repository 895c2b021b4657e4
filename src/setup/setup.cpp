/*
 * Drives the settings window through login, host choice and save. FormShow fills the edits from
 * the settings file through ReadEinstellungen. LoginBClick sends user and password to the service,
 * lists the hosts that come back and locks both edits. SpeichernClick writes the edits to the
 * settings file and hands control to the client window. SetupIni exists only during one read or
 * save, and SetupGespeichert, set only by a completed save, decides in FormShow and FormClose
 * whether the client may keep running.
 */
#include "setup.h"

#include "client/programm.h"
#include "platform/message_dialog.h"
#include "settings_value_validator.h"
#include "shared/error.h"
#include "shared/password_encoding.h"
#include "shared/service_url.h"
#include "shared/settings_keys.h"
#include "shared/str_to_int.h"
#include "shared/text_lines.h"
#include "ui_Setup.h"

#include <QScopeGuard>

QString SetupGespeichert;
std::unique_ptr<IniFile> SetupIni;
TSetupForm* SetupForm = nullptr;

namespace {
// Lives only in SetupGespeichert for this run; the settings file itself gets
// SettingsKeys::CompletionMark.
const QString SavedMark = QStringLiteral("Ja");
// Answers shorter than this hold no host names.
constexpr qsizetype ShortestHostAnswer = 5;

// A password that the settings file cannot hold is refused before it is used or saved.
void RequireStorablePassword(const QString& password)
{
    // Any code unit above 0xFF minus the key fails, so a '€' (0x20AC) is refused whatever the key
    // is.
    if (!IsWithinStoredFormLimit(password))
        Raise(Error(QStringLiteral("Das Passwort enthält Zeichen, die nicht gespeichert werden "
                                   "können. Die Einstellungen wurden nicht gespeichert")));
}

// Drops the settings window's INI object on every way out, written or not.
void DropSetupIni()
{
    SetupIni.reset();
}
} // namespace

TSetupForm::TSetupForm() : ui(std::make_unique<Ui::SetupForm>())
{
    ui->setupUi(this);
    LayoutLoaded();
    // The user name is stored as one line of the settings file.
    ui->BenutzernameE->setValidator(new SettingsValueValidator(ui->BenutzernameE));
}

TSetupForm::~TSetupForm() = default;

void TSetupForm::LoginBClick()
{
    // Refused here, while both edits can still be corrected; a login locks them.
    RequireStorablePassword(ui->PasswortE->text());
    try {
        const QString user = ui->BenutzernameE->text();
        const QString password = ui->PasswortE->text();
        const QString answer = TolvexHTTP.Get(
            ServiceUrl(QStringLiteral("/userhosts.php"),
                       {{QStringLiteral("user"), user}, {QStringLiteral("password"), password}}));
        // Turns the service's "<br>" separators into line breaks, so that the answer splits into
        // lines.
        const QString lineText =
            QString(answer).replace(QStringLiteral("<br>"), QStringLiteral("\r\n"));
        // The length is checked on the raw answer: an answer of four characters counts as no
        // hosts, and the list stays as it was.
        if (answer.size() < ShortestHostAnswer) {
            platform::ShowErrorMessage(QStringLiteral("Es wurden keine Hostnamen gefunden"));
            return;
        }
        // The first two lines of the answer are no host names.
        const QStringList hosts = SplitLines(lineText).mid(2);
        ui->Hostauswahl->clear();
        ui->Hostauswahl->addItems(hosts);
        // Index -1 leaves no host chosen, so SpeichernClick refuses to save until the user picks
        // one.
        ui->Hostauswahl->setCurrentIndex(-1);
        ShowHostControls();
        // Locked so that the credentials saved later are the ones the listed hosts came from.
        ui->BenutzernameE->setEnabled(false);
        ui->PasswortE->setEnabled(false);
    } catch (...) {
        // Any failure of the request or of reading its answer ends here with one generic message,
        // and the edits stay editable.
        platform::ShowErrorMessage(QStringLiteral("Es ist ein Fehler aufgetreten"));
    }
}

void TSetupForm::ShowHostControls()
{
    ui->HostnameL->setVisible(true);
    ui->Hostauswahl->setVisible(true);
    ui->UpdateL->setVisible(true);
    ui->Updateintervall->setVisible(true);
    ui->MinutenL->setVisible(true);
    ui->Speichern->setVisible(true);
}

void TSetupForm::FormShow()
{
    ReadEinstellungen();
    // Only a save earlier in this run shows the host controls and blocks a second login; a
    // settings file from an earlier run does not.
    if (SetupGespeichert == SavedMark) {
        ShowHostControls();
        ui->LoginB->setEnabled(false);
    }
}

void TSetupForm::ReadEinstellungen()
{
    // The guard drops SetupIni however the block is left, and the empty catch keeps a missing or
    // unreadable file from stopping the window; edits filled before a failure keep their text.
    const auto drop = qScopeGuard(DropSetupIni);
    try {
        SetupIni = std::make_unique<IniFile>(SettingsFilePath());
        ui->BenutzernameE->setText(
            SetupIni->ReadString(SettingsKeys::Section, SettingsKeys::Benutzername, {}));
        ui->PasswortE->setText(Entschluesseln(
            SetupIni->ReadString(SettingsKeys::Section, SettingsKeys::Passwort, {})));
        // The stored host is chosen again when the last login offered it.
        const QString host =
            SetupIni->ReadString(SettingsKeys::Section, SettingsKeys::Hostname, {});
        const int index =
            ui->Hostauswahl->findText(host, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            ui->Hostauswahl->setCurrentIndex(index);
        ui->Updateintervall->setValue(
            SetupIni->ReadInteger(SettingsKeys::Section, SettingsKeys::UpdateIntervall, 1));
        SetupIni->Release();
    } catch (...) {
    }
}

void TSetupForm::SpeichernClick()
{
    {
        // The guard drops SetupIni at the end of this block, before the client reads the settings;
        // a refusal raised inside leaves the block before SetupGespeichert is set.
        const auto drop = qScopeGuard(DropSetupIni);
        SetupIni = std::make_unique<IniFile>(SettingsFilePath());
        SetupIni->WriteString(SettingsKeys::Section, SettingsKeys::Benutzername,
                              ui->BenutzernameE->text());
        const QString password = ui->PasswortE->text();
        RequireStorablePassword(password);
        SetupIni->WriteString(SettingsKeys::Section, SettingsKeys::Passwort,
                              Verschluesseln(password));
        if (ui->Hostauswahl->currentIndex() < 0)
            Raise(Error(QStringLiteral("Bitte wählen Sie einen Hostnamen aus. Die Einstellungen "
                                       "wurden nicht gespeichert")));
        SetupIni->WriteString(SettingsKeys::Section, SettingsKeys::Hostname,
                              ui->Hostauswahl->currentText());
        SetupIni->WriteString(SettingsKeys::Section, SettingsKeys::Einstellungen,
                              SettingsKeys::CompletionMark);
        SetupIni->WriteInteger(SettingsKeys::Section, SettingsKeys::UpdateIntervall,
                               StrToInt(ui->Updateintervall->text()));
        SetupIni->Release();
    }
    // Set before Close, so that FormClose sees the save and leaves the client running.
    SetupGespeichert = SavedMark;
    Client->ReadEinstellungen();
    Client->UpdateIP();
    Client->Minimierungstimer.SetEnabled(true);
    Client->Show();
    Close();
}

void TSetupForm::FormClose(platform::CloseAction& Action)
{
    Q_UNUSED(Action);
    // Without a save in this run the settings window is the gate of the program.
    if (SetupGespeichert != SavedMark)
        Client->Close();
}
