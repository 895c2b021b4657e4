#include "window_fixture.h"

#include "client/info.h"
#include "client/programm.h"
#include "setup/setup.h"
#include "shared/password_encoding.h"
#include "shared/service_url.h"

#include <QFile>

WindowFixture::WindowFixture()
{
    Q_INIT_RESOURCE(resources);
    if (!directory.isValid() || !notifications.start())
        throw std::runtime_error("test fixture cannot start");
    SetServiceBaseAddress(service.baseAddress());
    ClientState = {};
    SetupGespeichert.clear();
    application = std::make_unique<platform::Application>(
        directory.filePath(QStringLiteral("tolvex-client")).toUtf8());
    application->Initialize();
    Client = new TClient;
    SetupForm = new TSetupForm;
    AboutBox = new TAboutBox;
}

WindowFixture::~WindowFixture()
{
    delete AboutBox;
    delete SetupForm;
    delete Client;
    AboutBox = nullptr;
    SetupForm = nullptr;
    Client = nullptr;
    application.reset();
    ClientState = {};
    SetupGespeichert.clear();
}

QString WindowFixture::settingsPath() const
{
    return directory.filePath(QStringLiteral("Settings.cfg"));
}

void WindowFixture::writeSettings(const QByteArray& bytes) const
{
    QFile file(settingsPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("settings file cannot be written");
}

QByteArray WindowFixture::settingsBytes() const
{
    QFile file(settingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray WindowFixture::completeSettings(const QString& user, const QString& password,
                                           const QString& host, int minutes)
{
    return "\xEF\xBB\xBF[Tolvex]\nBenutzername=" + user.toUtf8() +
           "\nPasswort=" + Verschluesseln(password).toUtf8() + "\nHostname=" + host.toUtf8() +
           "\nEinstellungen=Ja\nUpdateIntervall=" + QByteArray::number(minutes) + "\n\n";
}

void WindowFixture::runAsEvent(const std::function<void()>& handler)
{
    application->RunNestedLoop([this, &handler] {
        application->Dispatch(handler);
        return 0;
    });
}
