/*
 * Drives the client's windows, its settings reader and its update logic inside one test process,
 * against an HttpTestServer that stands in for the service; the last test runs the built program
 * itself. Each test makes a WindowFixture, writes a settings file through it and scripts answers
 * by path or queue. It then calls the client's methods directly, through runAsEvent, or through
 * runProgram with a callback. Afterwards it checks the recorded requests, the shared ClientState,
 * the settings file's bytes, the notifications and any dialog texts. The helpers before the class
 * supply the fixed account values and the counting and clicking aids.
 */
#include "client/info.h"
#include "client/programm.h"
#include "platform/http_client.h"
#include "platform/timer.h"
#include "setup/setup.h"
#include "shared/service_url.h"
#include "support/closed_port.h"
#include "support/dialog_closer.h"
#include "support/file_bytes.h"
#include "support/program_files.h"
#include "window_fixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <optional>
#include <sys/stat.h>

using Answer = HttpTestServer::Answer;
using namespace std::chrono_literals;

namespace {

// Account values shared by every test. The password holds '&', so the update target shows how it
// is percent-encoded.
const QString User = QStringLiteral("demo");
const QString Password = QStringLiteral("s3cr&t!");
const QString Host = QStringLiteral("haus.example");
// The update request's target for the values above; values go out percent-encoded.
const QByteArray UpdateTarget = "/update.php?user=demo&password=s3cr%26t!&host=haus.example";

// Both forms in which the password could leak into a message.
bool MentionsPassword(const QString& text)
{
    // Checks the raw password and its percent-encoded start, so a leak through a URL is caught as
    // well as one in plain text.
    return text.contains(Password) || text.contains(QStringLiteral("s3cr%26t"));
}

QByteArray CompleteSettings(int minutes = 5)
{
    // The default of 5 minutes becomes a timer interval of 300000 ms once read, as readSettings
    // checks.
    return CompleteSettingsFile(User, Password, Host, minutes);
}

// The same settings as a user might write them by hand: no byte-order mark, CR LF. Any read of
// the file rewrites it as CompleteSettings(), so an unchanged file proves that nothing read it.
QByteArray HandWrittenSettings()
{
    // mid(3) drops the three bytes before the section header, and each LF becomes CR LF.
    return CompleteSettings().mid(3).replace("\n", "\r\n");
}

// The path of each recorded request, without its query.
QByteArrayList Paths(const QList<QByteArray>& requests)
{
    QByteArrayList paths;
    // The part before '?' is the path; the update target, for example, gives "/update.php".
    for (const QByteArray& target : HttpTestServer::targets(requests))
        paths << target.split('?').first();
    return paths;
}

QLabel* AddressLabel()
{
    return Client->findChild<QLabel*>(QStringLiteral("IPAdresseL"));
}

void TriggerMenu(const char* entry)
{
    // An action of that object name must exist, since findChild returns null otherwise.
    Client->findChild<QAction*>(QString::fromLatin1(entry))->trigger();
}

// Puts the HTTP client's default time-outs back when a test that shortened them ends.
struct ShortTimeouts
{
    // 200 ms to connect and 500 ms in all keep the silent-server case short. The destructor
    // restores the defaults even when a check returns early.
    ShortTimeouts() { platform::HttpClient::SetTimeouts(200ms, 500ms); }
    ~ShortTimeouts()
    {
        platform::HttpClient::SetTimeouts(platform::HttpClient::DefaultConnectTimeout,
                                          platform::HttpClient::DefaultTotalTimeout);
    }
};

// Counts the paint events of the main and the settings window (of any of their controls), for
// reading from the test server's thread. Armed with a click, it posts that click to the settings
// window's Login button when the window is first shown, as a user's click that waits in the
// event queue.
class PaintCounter : public QObject
{
public:
    // Sees every object's events for the counter's lifetime; Qt removes the filter when the
    // counter is destroyed.
    PaintCounter() { QCoreApplication::instance()->installEventFilter(this); }

    // Atomic because the server thread's observer reads these counts while the program's thread
    // increments them.
    std::atomic<int> mainWindow{0};
    std::atomic<int> settingsWindow{0};
    bool postLoginClick = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr)
            return false;
        if (event->type() == QEvent::Paint) {
            // Paints are counted by the name of the top-level window, so a paint of any child
            // control counts for its window.
            if (widget->window()->objectName() == QStringLiteral("Client"))
                ++mainWindow;
            else if (widget->window()->objectName() == QStringLiteral("SetupForm"))
                ++settingsWindow;
        } else if (event->type() == QEvent::Show && postLoginClick &&
                   widget->objectName() == QStringLiteral("SetupForm")) {
            // Cleared at once, so the click is posted for the first showing only.
            postLoginClick = false;
            auto* login = widget->findChild<QPushButton*>(QStringLiteral("LoginB"));
            const QPointF inside = login->rect().center();
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                // Press and release are posted, not sent, so they wait in the queue behind the
                // work already there, like a user's click during the update.
                QCoreApplication::postEvent(
                    login, new QMouseEvent(type, inside, login->mapToGlobal(inside), Qt::LeftButton,
                                           type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                            : Qt::NoButton,
                                           Qt::NoModifier));
            }
        }
        // Returning false passes every event on unchanged.
        return false;
    }
};

} // namespace

class ClientTest : public QObject
{
    Q_OBJECT

private slots:
    // --- start-up ---

    void startUpSendsUpdateAndHidesSettingsWindow()
    {
        WindowFixture f;
        f.writeSettings(CompleteSettings(5));
        f.service.setAnswerForPath("/update.php", Answer::text(200, "OK"));
        f.service.setAnswerForPath("/ip.php", Answer::text(200, "1.2.3.4"));

        const ProgramRunResult result = f.runProgram([&f] {
            // The start-up sends the update first and then the address query, with nothing in
            // between.
            QCOMPARE(f.service.requests(), QList<QByteArray>({f.service.expectedGet(UpdateTarget),
                                                              f.service.expectedGet("/ip.php")}));
            QCOMPARE(ClientState.LetzteIP, QStringLiteral("1.2.3.4"));
            QCOMPARE(AddressLabel()->text(), QStringLiteral("1.2.3.4"));
            // 5 minutes from the file give 300000 ms.
            QCOMPARE(Client->UpdateTimer.Interval(), 300000);
            QCOMPARE(f.notifications.notifications().size(), 1);
            // Hidden, not closed: the settings window's close rule would have ended the program.
            QVERIFY(!SetupForm->isVisible());
            QVERIFY(!f.application->Terminated());
            QVERIFY(Client->isVisible());
            // The minimise tick comes once the loop runs, after the start-up update.
            QVERIFY(QTest::qWaitFor([] { return Client->isMinimized(); }, 2000));
            QVERIFY(!Client->Minimierungstimer.Enabled());
            // "Beenden" ends the program: Run returns.
            TriggerMenu("Beenden");
        });
        QVERIFY(result.driven);
        QCOMPARE(result.exitCode, 0);
        QVERIFY(f.application->Terminated());
    }

    // Both windows are drawn before the start-up update goes out and waits for its answer; a
    // timer due and a click queued meanwhile run only after it.
    void windowsArePaintedBeforeTheStartUpUpdate()
    {
        WindowFixture f;
        f.writeSettings(CompleteSettings());
        f.service.setAnswerForPath("/update.php", Answer::text(200, "OK"));
        f.service.setAnswerForPath("/ip.php", Answer::text(200, "1.2.3.4"));
        f.service.setAnswerForPath("/userhosts.php", Answer::text(200, "W<br>demo<br>haus"));
        PaintCounter paints;
        // The Login click is posted when the settings window first shows, so it waits in the queue
        // while the update is under way.
        paints.postLoginClick = true;
        std::atomic<bool> timerTicked{false};
        // Due almost at once; the callback finds that it has ticked, while the observer must find
        // that it had not ticked when the update went out.
        platform::Timer dueTimer(1, true, [&timerTicked] { timerTicked = true; });
        struct AtUpdate
        {
            int mainWindowPaints = -1;
            int settingsWindowPaints = -1;
            // Starting values that fail every check, so an observer that never ran is caught.
            bool timerTicked = true;
        } atUpdate;
        f.service.setRequestObserver([&](const QByteArray& request) {
            if (!request.startsWith("GET /update.php"))
                return;
            // The program's thread waits for this answer: these values cannot change meanwhile.
            atUpdate = {paints.mainWindow, paints.settingsWindow, timerTicked};
        });

        const ProgramRunResult result = f.runProgram([&f, &timerTicked, &dueTimer] {
            const auto end = qScopeGuard([] { Client->Close(); });
            dueTimer.SetEnabled(false);
            QVERIFY(timerTicked);
            // The third request, after the update and the address query, comes from the queued
            // Login click.
            QTRY_COMPARE(f.service.requests().size(), 3);
        });

        QVERIFY(result.driven);
        QVERIFY2(atUpdate.mainWindowPaints > 0, "main window not painted");
        QVERIFY2(atUpdate.settingsWindowPaints > 0, "settings window not painted");
        QVERIFY(!atUpdate.timerTicked);
        QCOMPARE(Paths(f.service.requests()),
                 QByteArrayList({"/update.php", "/ip.php", "/userhosts.php"}));
    }

    void firstRunShowsSettingsWindowModally_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("saved");
        const QByteArray complete = CompleteSettings();
        // The mark is compared with its exact capitals, so "ja" and "JA" count as a first run, as
        // a missing mark does.
        QTest::newRow("mark ja, closed without save")
            << QByteArray(complete).replace("=Ja", "=ja") << false;
        QTest::newRow("mark JA, closed without save")
            << QByteArray(complete).replace("=Ja", "=JA") << false;
        QTest::newRow("no mark, closed without save")
            << QByteArray(complete).replace("Einstellungen=Ja\n", "") << false;
        // A null QByteArray means no settings file is written at all.
        QTest::newRow("no file, closed without save") << QByteArray() << false;
        QTest::newRow("mark ja, closed after a save")
            << QByteArray(complete).replace("=Ja", "=ja") << true;
    }

    void firstRunShowsSettingsWindowModally()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, saved);
        WindowFixture f;
        // isNull, not isEmpty, picks out the no-file row.
        if (!settings.isNull())
            f.writeSettings(settings);
        f.service.setDefaultAnswer(Answer::text(200, "OK"));

        const ProgramRunResult result = f.runProgram([&f, saved] {
            QVERIFY(SetupForm->IsShownModally());
            QVERIFY(!Client->Minimierungstimer.Enabled());
            // A save in the settings window leaves this mark; the program goes on after it.
            if (saved)
                SetupGespeichert = QStringLiteral("Ja");
            SetupForm->close();
            if (saved) {
                // After a save, closing the settings window lets the program go on. 100 ms later
                // it must still be running, and the test ends it itself.
                QTimer::singleShot(100ms, Client, [&f] {
                    QVERIFY(!SetupForm->IsShownModally());
                    QVERIFY(!f.application->Terminated());
                    Client->Close();
                });
            }
        });
        QVERIFY(result.driven);
        QCOMPARE(result.exitCode, 0);
        QVERIFY(f.application->Terminated());
        // The first-run branch itself sends nothing and remembers no address.
        QCOMPARE(f.service.requests(), QList<QByteArray>());
        QCOMPARE(ClientState.LetzteIP, QString());
    }

    // While the settings window waits for a first save, ticks of the update timer ask for the
    // address but send no update: not with an empty file's values, not with an unreadable file's
    // (whose timer keeps its built-in 6000 ms).
    void ticksBeforeAnySaveSendNoUpdate_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("interval"); // set once the window is open; 0: as read
        // 50 ms ticks come soon enough for the wait below.
        QTest::newRow("first run") << QByteArray() << 50;
        // The byte in the user name makes the file invalid UTF-8, so the read fails and the
        // interval keeps its built-in value.
        QTest::newRow("unreadable file, built-in interval")
            << QByteArray(CompleteSettings()).replace("Benutzername=demo", "Benutzername=d\xFCmo")
            << 0;
    }

    void ticksBeforeAnySaveSendNoUpdate()
    {
        QFETCH(QByteArray, settings);
        QFETCH(int, interval);
        WindowFixture f;
        if (!settings.isNull())
            f.writeSettings(settings);
        f.service.setAnswerForPath("/ip.php", Answer::text(200, "1.2.3.4"));
        // An update would fail with 500; DialogCloser would catch a dialog about it.
        f.service.setAnswerForPath("/update.php", Answer::text(500, ""));
        DialogCloser closer;

        const ProgramRunResult result = f.runProgram([&f, interval] {
            // Closing the settings window without a save ends the run, on every way out.
            const auto close = qScopeGuard([] { SetupForm->close(); });
            QVERIFY(SetupForm->IsShownModally());
            if (interval > 0)
                Client->UpdateTimer.SetInterval(interval);
            else
                QCOMPARE(Client->UpdateTimer.Interval(), 6000);
            // Waits for the first tick's address query; the extra 100 ms would give a wrongly sent
            // update time to appear.
            QVERIFY(QTest::qWaitFor([&f] { return !f.service.requests().isEmpty(); }, 10000));
            QTest::qWait(100);
            QCOMPARE(Paths(f.service.requests()), QByteArrayList{"/ip.php"});
            QVERIFY(SetupForm->IsShownModally());
        });
        QVERIFY(result.driven);
        QCOMPARE(closer.texts(), QStringList());
        QVERIFY(f.notifications.notifications().isEmpty());
        QCOMPARE(ClientState.LetzteIP, QString());
    }

    // Settings marked otherwise (changed behind the running program) send no update from a tick
    // or from the menu; the tick leaves the last address, so the change is reported once the
    // settings are complete again.
    void updateNeedsCompleteSettings_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<QByteArrayList>("paths");
        QTest::addColumn<QString>("lastIpAfter");
        const QByteArrayList queryOnly{"/ip.php"};
        // An update that goes out is followed by a second address query.
        const QByteArrayList update{"/ip.php", "/update.php", "/ip.php"};
        // Only a tick with complete settings adopts the new address; a forced update from the menu
        // leaves LetzteIP as it was.
        QTest::newRow("tick, complete") << true << false << update << "5.6.7.8";
        QTest::newRow("tick, marked otherwise") << false << false << queryOnly << "1.2.3.4";
        QTest::newRow("menu, complete") << true << true << update << "1.2.3.4";
        QTest::newRow("menu, marked otherwise") << false << true << queryOnly << "1.2.3.4";
    }

    void updateNeedsCompleteSettings()
    {
        QFETCH(bool, complete);
        QFETCH(bool, forced);
        WindowFixture f;
        const QByteArray settings = CompleteSettings();
        // =Nein replaces the mark, so the settings are read but not complete.
        f.writeSettings(complete ? settings : QByteArray(settings).replace("=Ja", "=Nein"));
        f.service.setAnswerForPath("/ip.php", Answer::text(200, "5.6.7.8"));
        f.service.setAnswerForPath("/update.php", Answer::text(200, "OK"));
        ClientState.LetzteIP = QStringLiteral("1.2.3.4");
        DialogCloser closer;

        f.runAsEvent([forced] {
            if (forced)
                Client->UpdateerzwingenClick();
            else
                Client->UpdateTimerTimer();
        });

        QTEST(Paths(f.service.requests()), "paths");
        QTEST(ClientState.LetzteIP, "lastIpAfter");
        // The address query runs in every row, so AktuelleIP always holds the served address.
        QCOMPARE(ClientState.AktuelleIP, QStringLiteral("5.6.7.8"));
        QCOMPARE(closer.texts(), QStringList());
        // A notification comes only when an update went out; 200 ms bound the wait where none is
        // expected.
        QCOMPARE(f.notifications.waitForNotifications(1, 200), complete);
    }

    // --- the settings reader ---

    void readSettings_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<int>("interval");
        QTest::newRow("complete, 5 minutes")
            << CompleteSettings(5) << User << Password << Host << "Ja" << 300000;
        // Minutes times 60000: 60 minutes give 3600000 ms.
        QTest::newRow("60 minutes")
            << CompleteSettings(60) << User << Password << Host << "Ja" << 3600000;
        QTest::newRow("0 minutes") << CompleteSettings(0) << User << Password << Host << "Ja" << 0;
        // An interval that is not a number yields the 60000 ms fallback, as a missing file does.
        QTest::newRow("interval no number")
            << QByteArray(CompleteSettings()).replace("UpdateIntervall=5", "UpdateIntervall=5min")
            << User << Password << Host << "Ja" << 60000;
        QTest::newRow("no file") << QByteArray() << ""
                                 << ""
                                 << ""
                                 << "" << 60000;
    }

    void readSettings()
    {
        QFETCH(QByteArray, settings);
        WindowFixture f;
        if (!settings.isNull())
            f.writeSettings(settings);

        Client->ReadEinstellungen();

        QTEST(ClientState.AktBenutzername, "user");
        QTEST(ClientState.AktPasswort, "password");
        QTEST(ClientState.AktHostname, "host");
        QTEST(ClientState.AktEinstellungen, "mark");
        QTEST(ClientState.AktIntervall, "interval");
        QTEST(Client->UpdateTimer.Interval(), "interval");
        // No settings object is left open once the read ends.
        QVERIFY(!ClientState.ClientIni);
        // A completed read writes the file back in normal form.
        QCOMPARE(f.settingsBytes(), settings.isNull() ? QByteArray("\xEF\xBB\xBF") : settings);
    }

    void intervalZeroStopsTicks()
    {
        WindowFixture f;
        f.service.setDefaultAnswer(Answer::text(200, "1.2.3.4"));
        ClientState.LetzteIP = QStringLiteral("1.2.3.4");
        // 20 ms ticks, until a first request proves the timer runs.
        Client->UpdateTimer.SetInterval(20);
        QTRY_VERIFY(!f.service.requests().isEmpty());
        f.writeSettings(CompleteSettings(0));

        // Reading an interval of 0 stops the timer. Requests sent before the read are cleared,
        // then 200 ms must pass without any.
        Client->ReadEinstellungen();
        f.service.clearRequests();
        QTest::qWait(200);

        QCOMPARE(f.service.requests(), QList<QByteArray>());
    }

    void readerAbsorbsFailures()
    {
        WindowFixture f;
        f.writeSettings(CompleteSettings(5));
        // A good read first, so the failed read below can be seen to keep these values.
        Client->ReadEinstellungen();

        // Not valid UTF-8 and no mark: the load fails and nothing changes.
        f.writeSettings("[Tolvex]\nBenutzername=M\xFCller\nUpdateIntervall=7\n");
        Client->ReadEinstellungen();
        QCOMPARE(ClientState.AktBenutzername, User);
        QCOMPARE(ClientState.AktPasswort, Password);
        QCOMPARE(ClientState.AktIntervall, 300000);
        QCOMPARE(Client->UpdateTimer.Interval(), 300000);
        QCOMPARE(ClientState.AktEinstellungen, QStringLiteral("Ja"));

        // A directory in the file's place: read as empty, the write-back fails.
        QVERIFY(QFile::remove(f.settingsPath()));
        QVERIFY(QDir().mkdir(f.settingsPath()));
        Client->ReadEinstellungen();
        QCOMPARE(ClientState.AktBenutzername, QString());
        QCOMPARE(ClientState.AktEinstellungen, QString());
        // The 60000 ms fallback, as with no file.
        QCOMPARE(Client->UpdateTimer.Interval(), 60000);
        QVERIFY(!ClientState.ClientIni);
    }

    // --- the update request and its report ---

    void updateAnswerIsReported_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("answer");
        const QString success = QStringLiteral("IP-Update erfolgreich");
        const QString failure = QStringLiteral("IP-Update fehlgeschlagen");
        // Success depends on exact capitals: "ok" and "Ok" fail. On success the stored answer is
        // cut to "OK"; on failure it is kept whole, line break included.
        QTest::newRow("OK") << QByteArray("OK") << success << "OK";
        QTest::newRow("NOTOK") << QByteArray("NOTOK") << failure << "NOTOK";
        QTest::newRow("Update OK") << QByteArray("Update OK") << success << "OK";
        QTest::newRow("OK and line break") << QByteArray("OK\n") << success << "OK";
        QTest::newRow("OK and address") << QByteArray("OK 203.0.113.7") << success << "OK";
        QTest::newRow("KO") << QByteArray("KO") << failure << "KO";
        QTest::newRow("ok") << QByteArray("ok") << failure << "ok";
        QTest::newRow("Ok") << QByteArray("Ok") << failure << "Ok";
        QTest::newRow("empty") << QByteArray() << failure << "";
        QTest::newRow("badauth and line break")
            << QByteArray("badauth\n") << failure << "badauth\n";
    }

    void updateAnswerIsReported()
    {
        QFETCH(QByteArray, body);
        WindowFixture f;
        f.writeSettings(CompleteSettings());
        f.service.setAnswerForPath("/update.php", Answer::text(200, body));
        f.service.setAnswerForPath("/ip.php", Answer::text(200, "1.2.3.4"));
        Client->ReadEinstellungen();

        Client->UpdateIP();

        QTEST(ClientState.UpdateAntwort, "answer");
        // The update goes first, then the address query refreshes AktuelleIP and the label.
        QCOMPARE(Paths(f.service.requests()), QByteArrayList({"/update.php", "/ip.php"}));
        QCOMPARE(ClientState.AktuelleIP, QStringLiteral("1.2.3.4"));
        QCOMPARE(AddressLabel()->text(), QStringLiteral("1.2.3.4"));
        QVERIFY(f.notifications.waitForNotifications(1));
        const QList<FakeNotificationServer::Received> shown = f.notifications.notifications();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].appName, QStringLiteral("Tolvex-Client"));
        QCOMPARE(shown[0].summary, QStringLiteral("Tolvex-Client"));
        // The body carries the verdict on the update.
        QTEST(shown[0].body, "text");
    }

    // The whole address is readable in the label as laid out: a wide one in a smaller size, an
    // IPv4 one in the layout's 14 px; a text that fits nowhere goes unmeasured to the smallest
    // size. The window keeps its size.
    void addressFitsTheLabel_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<bool>("smaller");
        QTest::addColumn<bool>("fits");
        QTest::newRow("IPv4") << QByteArray("203.0.113.7") << false << true;
        QTest::newRow("widest IPv4") << QByteArray("255.255.255.255") << false << true;
        QTest::newRow("IPv6") << QByteArray("2001:db8:85a3::8a2e:370:7334") << true << true;
        QTest::newRow("IPv6, every group written out")
            << QByteArray("2001:0db8:85a3:0000:0000:8a2e:0370:7334") << true << true;
        // 100000 digits fit no size: the font still stops at no less than 8 px, and the label is
        // not widened.
        QTest::newRow("100 000 characters") << QByteArray(100000, '8') << true << false;
    }

    void addressFitsTheLabel()
    {
        QFETCH(QByteArray, address);
        QFETCH(bool, smaller);
        QFETCH(bool, fits);
        WindowFixture f;
        Client->SetVisible(true);
        const QSize windowSize = Client->size();
        QLabel* label = AddressLabel();
        f.service.enqueue(Answer::text(200, address));
        // The second queued answer serves the second GetIP, which must bring the font back to 14
        // px.
        f.service.enqueue(Answer::text(200, "203.0.113.7"));

        Client->GetIP();

        QCOMPARE(label->text(), QString::fromLatin1(address));
        const int pixelSize = QFontInfo(label->font()).pixelSize();
        QCOMPARE(pixelSize < 14, smaller);
        QVERIFY(pixelSize >= 8);
        QVERIFY(label->font().bold());
        const qreal advance = QFontMetricsF(label->font()).horizontalAdvance(label->text());
        // Measured with the label's actual font against its contents rectangle.
        QCOMPARE(advance <= label->contentsRect().width(), fits);
        // The label keeps its laid-out size of 205 by 34.
        QCOMPARE(label->size(), QSize(205, 34));

        // The next address that fits is shown in the layout's size again.
        Client->GetIP();
        QCOMPARE(QFontInfo(label->font()).pixelSize(), 14);
        QCOMPARE(Client->size(), windowSize);
    }

    void secondNotificationReplacesFirst()
    {
        WindowFixture f;
        f.writeSettings(CompleteSettings());
        f.service.setAnswerForPath("/ip.php", Answer::text(200, "1.2.3.4"));
        // Queued answers go in request order: the update's OK, the address, then the second
        // update's "nein". The path answer serves the second address query.
        f.service.enqueue(Answer::text(200, "OK"));
        f.service.enqueue(Answer::text(200, "1.2.3.4"));
        f.service.enqueue(Answer::text(200, "nein"));
        Client->ReadEinstellungen();

        Client->UpdateIP();
        Client->UpdateIP();

        QVERIFY(f.notifications.waitForNotifications(2));
        const QList<FakeNotificationServer::Received> shown = f.notifications.notifications();
        // The first notification replaces nothing; the second names the first's id, so only one
        // stays on screen.
        QCOMPARE(shown[0].replacesId, 0u);
        QCOMPARE(shown[1].replacesId, shown[0].id);
        QCOMPARE(shown[1].body, QStringLiteral("IP-Update fehlgeschlagen"));
    }

    void cookieGoesOnlyWithTheClientThatGotIt()
    {
        WindowFixture f;
        f.writeSettings(CompleteSettings());
        // The cookie set by the first address answer must reach the update request, and no later
        // request.
        f.service.enqueue(Answer::text(200, "1.2.3.4", {"Set-Cookie: sitzung=abc123; Path=/"}));
        f.service.enqueue(Answer::text(200, "OK"));
        f.service.enqueue(Answer::text(200, "1.2.3.4"));
        Client->ReadEinstellungen();

        Client->GetIP();
        Client->UpdateIP();

        QCOMPARE(f.service.requests(),
                 QList<QByteArray>({f.service.expectedGet("/ip.php"),
                                    f.service.expectedGet(UpdateTarget, "sitzung=abc123"),
                                    f.service.expectedGet("/ip.php")}));
    }

    void missingNotificationServiceIsNoFailure_data()
    {
        QTest::addColumn<bool>("serviceRuns");
        QTest::newRow("no notification service") << false;
        QTest::newRow("service refuses") << true;
    }

    void missingNotificationServiceIsNoFailure()
    {
        QFETCH(bool, serviceRuns);
        WindowFixture f;
        // Either a server that refuses notifications or none at all; the update must still
        // complete.
        if (serviceRuns)
            f.notifications.setAnswer(FakeNotificationServer::Answer::Refuse);
        else
            f.notifications.stop();
        f.writeSettings(CompleteSettings());
        f.service.setAnswerForPath("/update.php", Answer::text(200, "OK"));
        f.service.setAnswerForPath("/ip.php", Answer::text(200, "1.2.3.4"));
        Client->ReadEinstellungen();

        Client->UpdateIP();

        QCOMPARE(Paths(f.service.requests()), QByteArrayList({"/update.php", "/ip.php"}));
        QCOMPARE(ClientState.UpdateAntwort, QStringLiteral("OK"));
        QCOMPARE(ClientState.AktuelleIP, QStringLiteral("1.2.3.4"));
    }

    // --- failed requests ---

    void failedRequests_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QByteArray>("answer");
        // The refused row uses a closed port instead of the test server.
        QTest::newRow("connection refused") << true << false << QByteArray();
        QTest::newRow("404 with an address")
            << false << false << Answer::text(404, "9.9.9.9").bytes;
        QTest::newRow("500 with an address")
            << false << false << Answer::text(500, "9.9.9.9").bytes;
        // The redirect target answers with a success body, yet the requests recorded must hold
        // only /update.php.
        QTest::newRow("302 to an answering page")
            << false << false << Answer::text(302, "9.9.9.9", {"Location: /elsewhere"}).bytes;
        QTest::newRow("silent server") << false << true << QByteArray();
        // One byte over AnswerCeiling.
        QTest::newRow("body past the ceiling")
            << false << false
            << Answer::text(200, QByteArray(platform::HttpClient::AnswerCeiling + 1, '9')).bytes;
    }

    void failedRequests()
    {
        QFETCH(bool, refused);
        QFETCH(bool, silent);
        QFETCH(QByteArray, answer);
        WindowFixture f;
        f.writeSettings(CompleteSettings());
        Client->ReadEinstellungen();
        f.service.setAnswerForPath("/ip.php", Answer::text(200, "5.6.7.8"));
        f.service.setAnswerForPath("/elsewhere", Answer::text(200, "OK 9.9.9.9"));
        // A first, successful query puts an address in the label, which the failed query must
        // leave there.
        Client->GetIP();
        QCOMPARE(AddressLabel()->text(), QStringLiteral("5.6.7.8"));

        std::optional<ShortTimeouts> shortTimeouts;
        std::optional<ClosedPort> closedPort;
        if (refused) {
            // The service address is moved to a port where nothing listens.
            SetServiceBaseAddress(closedPort.emplace().baseAddress());
        } else {
            const Answer failure = silent ? Answer::silence() : Answer::raw(answer);
            f.service.setAnswerForPath("/ip.php", failure);
            f.service.setAnswerForPath("/update.php", failure);
            // Only the silent server needs shortened time-outs, since only there does the client
            // wait for them to expire.
            if (silent)
                shortTimeouts.emplace();
        }
        f.service.clearRequests();

        Client->GetIP();
        // A failed query empties AktuelleIP but leaves the label as it was.
        QCOMPARE(ClientState.AktuelleIP, QString());
        QCOMPARE(AddressLabel()->text(), QStringLiteral("5.6.7.8"));

        // Set here so that the failed update can be seen to change neither field.
        ClientState.AktuelleIP = QStringLiteral("5.6.7.8");
        ClientState.UpdateAntwort = QStringLiteral("vorher");
        f.service.clearRequests();
        QString message;
        // UpdateIP reports failure by throwing HttpError; its message must not carry the password.
        try {
            Client->UpdateIP();
            QFAIL("the update request did not fail");
        } catch (const HttpError& failure) {
            message = failure.Message();
        }

        QCOMPARE(Paths(f.service.requests()),
                 refused ? QByteArrayList() : QByteArrayList({"/update.php"}));
        // The URL is stored even though the request failed.
        QCOMPARE(ClientState.UpdateURL, ServiceBaseAddress().toUtf8() + UpdateTarget);
        QCOMPARE(ClientState.UpdateAntwort, QStringLiteral("vorher"));
        QCOMPARE(ClientState.AktuelleIP, QStringLiteral("5.6.7.8"));
        QVERIFY(f.notifications.notifications().isEmpty());
        QVERIFY(!message.isEmpty());
        QVERIFY2(!MentionsPassword(message), qPrintable(message));
    }

    // --- the update timer ---

    void updateTimerTick_data()
    {
        QTest::addColumn<QString>("lastIp");
        QTest::addColumn<QByteArrayList>("answers"); // in the order of the requests
        QTest::addColumn<QByteArrayList>("paths");
        QTest::addColumn<bool>("settingsRead");
        QTest::addColumn<QString>("lastIpAfter");
        QTest::addColumn<int>("notifications");
        QTest::addColumn<int>("dialogs");
        // Raw answers are queued, so their order must follow the requests: query, update,
        // follow-up query.
        const QByteArray ok = Answer::text(200, "OK").bytes;
        const QByteArray fails = Answer::text(500, "").bytes;
        const auto address = [](const QByteArray& ip) { return Answer::text(200, ip).bytes; };
        const QByteArray ip = "/ip.php";
        const QByteArray update = "/update.php";

        // An unchanged address sends only the query and leaves the settings file unread.
        QTest::newRow("same address") << "1.2.3.4" << QByteArrayList{address("1.2.3.4")}
                                      << QByteArrayList{ip} << false << "1.2.3.4" << 0 << 0;
        QTest::newRow("changed address")
            << "1.2.3.4" << QByteArrayList{address("5.6.7.8"), ok, address("5.6.7.9")}
            << QByteArrayList{ip, update, ip} << true << "5.6.7.9" << 1 << 0;
        QTest::newRow("first address of the run")
            << "" << QByteArrayList{address("1.2.3.4"), ok, address("1.2.3.4")}
            << QByteArrayList{ip, update, ip} << true << "1.2.3.4" << 1 << 0;
        // A failed follow-up query leaves LetzteIP empty.
        QTest::newRow("follow-up query fails")
            << "1.2.3.4" << QByteArrayList{address("5.6.7.8"), ok, fails}
            << QByteArrayList{ip, update, ip} << true << "" << 1 << 0;
        QTest::newRow("query fails, nothing reported yet")
            << "" << QByteArrayList{fails} << QByteArrayList{ip} << false << "" << 0 << 0;
        // After a report, a failed query still sends the update; that update's failure shows one
        // dialog and keeps LetzteIP.
        QTest::newRow("query and update fail after a report")
            << "1.2.3.4" << QByteArrayList{fails, fails} << QByteArrayList{ip, update} << true
            << "1.2.3.4" << 0 << 1;
    }

    void updateTimerTick()
    {
        QFETCH(QString, lastIp);
        QFETCH(QByteArrayList, answers);
        QFETCH(bool, settingsRead);
        QFETCH(int, dialogs);
        WindowFixture f;
        f.writeSettings(HandWrittenSettings());
        for (const QByteArray& answer : answers)
            f.service.enqueue(Answer::raw(answer));
        ClientState.LetzteIP = lastIp;
        DialogCloser closer;

        f.runAsEvent([] { Client->UpdateTimerTimer(); });

        QTEST(Paths(f.service.requests()), "paths");
        QCOMPARE(f.settingsBytes(), settingsRead ? CompleteSettings() : HandWrittenSettings());
        QTEST(ClientState.LetzteIP, "lastIpAfter");
        QTEST(int(f.notifications.notifications().size()), "notifications");
        QCOMPARE(int(closer.texts().size()), dialogs);
        for (const QString& text : closer.texts()) {
            // Each dialog names the status 500, ends with a full stop and must not show the
            // password.
            QVERIFY2(text.contains(QStringLiteral("500")) && text.endsWith(u'.'), qPrintable(text));
            QVERIFY(!MentionsPassword(text));
        }
    }

    // Before each request only what changed is painted: a tick that finds the address unchanged
    // paints nothing, one that finds a new address shows it before the update goes out.
    void tickPaintsOnlyWhatChanged()
    {
        WindowFixture f;
        f.writeSettings(CompleteSettings());
        f.service.setAnswerForPath("/ip.php", Answer::text(200, "1.2.3.4"));
        f.service.setAnswerForPath("/update.php", Answer::text(200, "OK"));
        Client->SetVisible(true);
        // Waits until the window is on screen, so that paint events can arise at all.
        QVERIFY(QTest::qWaitForWindowExposed(Client));
        ClientState.LetzteIP = QStringLiteral("1.2.3.4");
        f.runAsEvent([] { Client->UpdateTimerTimer(); });
        // Everything drawn that the first tick changed.
        QTest::qWait(50);
        // Counting starts after the first tick's repaint has settled.
        PaintCounter paints;

        f.runAsEvent([] { Client->UpdateTimerTimer(); });
        QCOMPARE(Paths(f.service.requests()), QByteArrayList({"/ip.php", "/ip.php"}));
        QCOMPARE(paints.mainWindow.load(), 0);

        f.service.setAnswerForPath("/ip.php", Answer::text(200, "5.6.7.8"));
        std::atomic<int> paintsAtUpdate{-1};
        // Records the paint count when the update reaches the server, while the program waits for
        // its answer.
        f.service.setRequestObserver([&](const QByteArray& request) {
            if (request.startsWith("GET /update.php"))
                paintsAtUpdate = paints.mainWindow.load();
        });
        f.runAsEvent([] { Client->UpdateTimerTimer(); });
        QCOMPARE(ClientState.LetzteIP, QStringLiteral("5.6.7.8"));
        QVERIFY2(paintsAtUpdate > 0, "the new address was not drawn before the update");
    }

    // --- menu and minimise timer ---

    void forcedUpdateSendsAfterFailedQuery()
    {
        WindowFixture f;
        f.writeSettings(HandWrittenSettings());
        // The first query fails with 500, yet the forced update still goes out.
        f.service.enqueue(Answer::text(500, ""));
        f.service.enqueue(Answer::text(200, "OK"));
        f.service.enqueue(Answer::text(200, "5.6.7.8"));
        ClientState.LetzteIP = QStringLiteral("1.2.3.4");

        TriggerMenu("UpdateErzwingen");

        QCOMPARE(Paths(f.service.requests()),
                 QByteArrayList({"/ip.php", "/update.php", "/ip.php"}));
        QCOMPARE(f.service.requests()[1], f.service.expectedGet(UpdateTarget));
        // The forced update read the settings, which rewrote the file.
        QCOMPARE(f.settingsBytes(), CompleteSettings());
        QVERIFY(f.notifications.waitForNotifications(1));
        QCOMPARE(f.notifications.notifications()[0].body, QStringLiteral("IP-Update erfolgreich"));
        // A forced update leaves LetzteIP untouched.
        QCOMPARE(ClientState.LetzteIP, QStringLiteral("1.2.3.4"));
    }

    void minimiseTickMinimisesOnce()
    {
        WindowFixture f;
        Client->SetVisible(true);
        QVERIFY(Client->Minimierungstimer.Enabled());

        // The minimise timer fires once and then disables itself.
        QTRY_VERIFY_WITH_TIMEOUT(Client->isMinimized(), 2000);
        QVERIFY(!Client->Minimierungstimer.Enabled());
    }

    void settingsMenuShowsWindowNonModally()
    {
        WindowFixture f;
        f.writeSettings(CompleteSettings());
        auto* userEdit = SetupForm->findChild<QLineEdit*>(QStringLiteral("BenutzernameE"));
        // Ends a modal showing, which would otherwise hold the test.
        bool wasModal = false;
        QTimer modalCloser;
        connect(&modalCloser, &QTimer::timeout, [&wasModal] {
            wasModal = wasModal || SetupForm->IsShownModally();
            SetupForm->Close();
        });
        // Closes the window every 50 ms whatever its state. A non-modal showing returns from
        // TriggerMenu at once, so the timer is stopped before it ever fires.
        modalCloser.start(50);

        TriggerMenu("Settings");
        modalCloser.stop();
        QVERIFY(!wasModal);
        QVERIFY(SetupForm->isVisible());
        QCOMPARE(userEdit->text(), User);

        // Shown again while open: only brought to the front, the edits are not filled again.
        f.writeSettings(CompleteSettingsFile(QStringLiteral("anders"), Password, Host, 5));
        TriggerMenu("Settings");
        QVERIFY(SetupForm->isVisible());
        // The edit still shows the old name, although the file now holds another.
        QCOMPARE(userEdit->text(), User);
    }

    void infoMenuShowsAboutWindowModally()
    {
        WindowFixture f;
        f.service.setDefaultAnswer(Answer::text(200, "1.2.3.4"));
        ClientState.LetzteIP = QStringLiteral("1.2.3.4");
        // Kept to check that each showing reuses the same window.
        TAboutBox* const aboutWindow = AboutBox;
        auto* okButton = AboutBox->findChild<QPushButton*>(QStringLiteral("Button1"));

        for (int showing = 1; showing <= 2; ++showing) {
            f.service.clearRequests();
            // 20 ms ticks during the first showing show that updates go on under the modal window;
            // the second showing sets an interval of 0.
            Client->UpdateTimer.SetInterval(showing == 1 ? 20 : 0);
            // Clicks OK once the window is on screen modally and, the first time, once an
            // update-timer tick has come meanwhile.
            QTimer clicker;
            bool wasModal = false;
            connect(&clicker, &QTimer::timeout, [&] {
                if (!AboutBox->isVisible() || !AboutBox->IsShownModally() ||
                    (showing == 1 && f.service.requests().isEmpty()))
                    return;
                wasModal = true;
                clicker.stop();
                QTest::mouseClick(okButton, Qt::LeftButton);
            });
            clicker.start(10);
            // Should OK not end the showing, the window is closed so that the test ends.
            bool okFailed = false;
            // The clicker is the context, so this guard is dropped with the clicker when the
            // showing ends in time.
            QTimer::singleShot(5s, &clicker, [&okFailed] {
                okFailed = true;
                AboutBox->Close();
            });

            TriggerMenu("About");

            QVERIFY(wasModal);
            QVERIFY2(!okFailed, "OK did not end the modal showing");
            QVERIFY(!AboutBox->isVisible());
            QCOMPARE(AboutBox, aboutWindow);
        }
    }

    // --- the real program ---

    // The start-up update's exact bytes, password decoded from the file; the rest of a run of the
    // real program is the end-to-end test's. The settings file is found beside the program also
    // in a folder whose name is not valid UTF-8 (Latin-1 "Größe", as on old disks).
    void programSendsStartUpUpdate_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::newRow("plain folder") << QByteArray("programm");
        QTest::newRow("folder name not UTF-8") << QByteArray("Gr\xF6\xDF"
                                                             "e");
    }
    void programSendsStartUpUpdate()
    {
        QFETCH(QByteArray, folder);
        QTemporaryDir directory;
        QVERIFY(!CopyProgramBesideSettings(QStringLiteral(CLIENT_PROGRAM), directory,
                                           CompleteSettings())
                     .isEmpty());
        // Paths are built as bytes, since the non-UTF-8 folder cannot pass through QString.
        const QByteArray top = QFile::encodeName(directory.path()) + '/';
        QCOMPARE(::mkdir(top + folder, 0700), 0);
        // QTemporaryDir cannot remove a folder whose name is not UTF-8.
        const auto removeFolder = qScopeGuard([&] { RemoveDirectoryTree(top + folder); });
        // Moves the program and its settings into the folder, so the program finds them beside
        // argument 0 there.
        for (const QByteArray name : {"tolvex-client", "Settings.cfg"})
            QCOMPARE(::rename(top + name, top + folder + '/' + name), 0);
        // The fixed port the program was built to contact.
        HttpTestServer service(SERVICE_PORT);
        service.setAnswerForPath("/update.php", Answer::text(200, "OK"));
        service.setAnswerForPath("/ip.php", Answer::text(200, "1.2.3.4"));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A QString cannot hold the folder's bytes, so the shell's printf makes argument 0 from
        // octal escapes.
        QString octal;
        for (const char byte : folder)
            octal += QStringLiteral("\\%1").arg(uint(uchar(byte)), 3, 8, QLatin1Char('0'));
        environment.insert(QStringLiteral("FOLDER"), octal);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(directory.path());

        // exec replaces the shell, so killing the process ends the program itself.
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("exec \"./$(printf \"$FOLDER\")/tolvex-client\"")});

        // Up to 30 s for the program to start and send both requests.
        QVERIFY(service.waitForRequests(2, 30s));
        QCOMPARE(service.requests(), QList<QByteArray>({service.expectedGet(UpdateTarget),
                                                        service.expectedGet("/ip.php")}));
        // Past the start-up update the program runs its event loop until it is ended.
        QTest::qWait(500);
        QCOMPARE(process.state(), QProcess::Running);
        // The program would run on, so it is killed once the checks have passed.
        process.kill();
        process.waitForFinished();
    }
};

QTEST_MAIN(ClientTest)
#include "test_client.moc"
