/*
 * Drives the settings window SetupForm and the main window Client with Qt Test against the local
 * HTTP service held by WindowFixture, checking what login, save, show and close do. Each test
 * builds a fresh WindowFixture and opens the settings window. It does this either through
 * OpenFromMenu or through the program's own start-up via runProgram. It then gives the service
 * answers per path or in order, and clicks or types. Results are compared through WindowState, the
 * settings file bytes, the service's request log, the dialog texts DialogCloser collects, and
 * notifications. Controls are looked up by object name, and a missing one throws instead of
 * yielding null.
 */
#include "client/programm.h"
#include "setup/setup.h"
#include "shared/service_url.h"
#include "support/closed_port.h"
#include "support/dialog_closer.h"
#include "support/program_files.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <optional>

using Answer = HttpTestServer::Answer;

namespace {

// Expected dialog texts, compared whole against what DialogCloser collected: NoHostsFound for
// answers too short to hold hosts, LoginFailed for refused connections and non-200 answers, as the
// data rows below pin down.
const QString NoHostsFound = QStringLiteral("Es wurden keine Hostnamen gefunden");
const QString LoginFailed = QStringLiteral("Es ist ein Fehler aufgetreten");
const QString NoHostChosen = QStringLiteral(
    "Bitte wählen Sie einen Hostnamen aus. Die Einstellungen wurden nicht gespeichert.");
const QString UnstorablePassword =
    QStringLiteral("Das Passwort enthält Zeichen, die nicht gespeichert werden können. Die "
                   "Einstellungen wurden nicht gespeichert.");

const QString User = QStringLiteral("anna");
// The '&' forces percent-encoding, so the password appears as s3cr%26t in every expected target.
const QString Password = QStringLiteral("s3cr&t");
// The host list's answer: two lines of greeting, then the account's hosts.
const QByteArray HostAnswer = "Willkommen<br>anna<br>haus.example<br>buero.example";
// What a save sends for User, Password and buero.example, the second host of HostAnswer, which the
// choosing helpers select.
const QByteArray UpdateTarget = "/update.php?user=anna&password=s3cr%26t&host=buero.example";

// The controls that a login shows and that stay hidden before it.
const char* const HostControls[] = {"HostnameL",       "Hostauswahl", "UpdateL",
                                    "Updateintervall", "MinutenL",    "Speichern"};

// Searches SetupForm's children by object name and type. It throws rather than returning null, so
// callers chain calls on the result without checks.
template <class Control> Control* Find(const char* name)
{
    auto* control = SetupForm->findChild<Control*>(QLatin1String(name));
    if (control == nullptr)
        throw std::runtime_error(std::string("no control ") + name);
    return control;
}

QLineEdit* UserEdit()
{
    return Find<QLineEdit>("BenutzernameE");
}
QLineEdit* PasswordEdit()
{
    return Find<QLineEdit>("PasswortE");
}
QComboBox* Hosts()
{
    return Find<QComboBox>("Hostauswahl");
}
QSpinBox* Interval()
{
    return Find<QSpinBox>("Updateintervall");
}

// Reads the combo box afresh on each step and keeps empty and duplicate texts in combo order.
QStringList HostEntries()
{
    QStringList entries;
    for (int i = 0; i < Hosts()->count(); ++i)
        entries << Hosts()->itemText(i);
    return entries;
}

// Counts the six controls not explicitly hidden. For example, 0 gives "hidden", 6 gives "shown"
// and 3 gives "partly shown", so a half-done reveal cannot pass as either end.
QString HostControlsState()
{
    std::size_t shown = 0;
    for (const char* name : HostControls)
        shown += Find<QWidget>(name)->isHidden() ? 0 : 1;
    return shown == 0                         ? QStringLiteral("hidden")
           : shown == std::size(HostControls) ? QStringLiteral("shown")
                                              : QStringLiteral("partly shown");
}

// Everything a login may change, in one comparable line.
QString WindowState()
{
    // Packs everything into one string so a single QCOMPARE prints every difference at once. A
    // selection of -1 means no host is chosen.
    return QStringLiteral("hosts=[%1] selected=%2 hostControls=%3 edits=%4/%5 login=%6")
        .arg(HostEntries().join(u'|'))
        .arg(Hosts()->currentIndex())
        .arg(HostControlsState())
        .arg(UserEdit()->isEnabled() ? "enabled" : "disabled")
        .arg(PasswordEdit()->isEnabled() ? "enabled" : "disabled")
        .arg(Find<QPushButton>("LoginB")->isEnabled() ? "enabled" : "disabled");
}

// The state of a freshly shown window before any successful login: no entries, host controls
// hidden, edits and Login usable.
const QString StateBeforeLogin =
    QStringLiteral("hosts=[] selected=-1 hostControls=hidden edits=enabled/enabled login=enabled");

// The file as the first save writes it for User, Password, the given host and interval.
QByteArray SavedFile(const QString& host, int minutes)
{
    // Fixes user and password to User and Password, so tests vary only host and interval.
    return CompleteSettingsFile(User, Password, host, minutes);
}

void Click(WindowFixture& f, const char* button)
{
    // The click is handed to f.runAsEvent rather than called directly, as for every button click
    // in these tests.
    f.runAsEvent([button] { Find<QPushButton>(button)->click(); });
}

// The main window is up, as after start-up, and the user opens the settings window from its menu.
void OpenFromMenu(WindowFixture& f)
{
    // The main window is made visible first, so the settings window opens over it as it would
    // after start-up.
    Client->SetVisible(true);
    f.runAsEvent([] { Client->SettingsClick(); });
}

void Login(WindowFixture& f, const QString& user, const QString& password)
{
    UserEdit()->setText(user);
    PasswordEdit()->setText(password);
    Click(f, "LoginB");
}

// Logs in with User and Password and picks the second host, with a working update service.
void LoginAndChoose(WindowFixture& f, int minutes)
{
    // Answers are set per path, so repeated requests to one path get the same answer; enqueue,
    // used elsewhere, supplies answers in order instead.
    f.service.setAnswerForPath("/userhosts.php", Answer::text(200, HostAnswer));
    f.service.setAnswerForPath("/update.php", Answer::text(200, "OK"));
    f.service.setAnswerForPath("/ip.php", Answer::text(200, "203.0.113.7"));
    Login(f, User, Password);
    // Index 1 is buero.example, the host in UpdateTarget.
    Hosts()->setCurrentIndex(1);
    Interval()->setValue(minutes);
}

// The fixture's windows are not the application's own, so closing the main window hides it
// instead of ending the run.
bool MainWindowClosed()
{
    // A true result after closing the settings window is how these tests see that the program
    // would end.
    return Client->isHidden();
}

} // namespace

// Each private slot is a test function run by QTEST_MAIN; a slot ending in _data supplies the rows
// its namesake fetches with QFETCH.
class TestSetup : public QObject
{
    Q_OBJECT

private slots:
    // --- Login ---------------------------------------------------------------------------

    void loginAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("hosts");

        const QStringList none;
        // The empty, one-character and four-character "<br>" answers give NoHostsFound. The
        // five-character "<br>a" passes without a dialog, so these rows pin the limit between four
        // and five bytes.
        QTest::newRow("empty") << QByteArray() << NoHostsFound << none;
        QTest::newRow("one character") << QByteArray("x") << NoHostsFound << none;
        QTest::newRow("lone <br>") << QByteArray("<br>") << NoHostsFound << none;
        QTest::newRow("five characters, two lines") << QByteArray("<br>a") << QString() << none;
        // Two lines with no hosts still count as a successful login: no dialog, host controls
        // shown, empty list.
        QTest::newRow("greeting only") << QByteArray("Willkommen<br>anna") << QString() << none;
        QTest::newRow("four lines")
            << HostAnswer << QString() << QStringList{"haus.example", "buero.example"};
        // A trailing "<br>" adds no empty last entry.
        QTest::newRow("trailing <br>")
            << HostAnswer + "<br>" << QString() << QStringList{"haus.example", "buero.example"};
        // An empty piece between hosts is kept as an empty entry, unlike a trailing one.
        QTest::newRow("<br><br> after line 2") << QByteArray("W<br>anna<br><br>haus.example")
                                               << QString() << QStringList{"", "haus.example"};
        // Only lowercase "<br>" splits, so "<BR>" and "<br/>" stay inside the host texts.
        QTest::newRow("capitals and self-closing do not split")
            << QByteArray("W<br>anna<br>a<BR>b<br>c<br/>d") << QString()
            << QStringList{"a<BR>b", "c<br/>d"};
        // A line feed splits too, so "<br>" followed by "\n" leaves an empty entry between "a" and
        // "b".
        QTest::newRow("<br> then line feed")
            << QByteArray("W<br>anna<br>a<br>\nb") << QString() << QStringList{"a", "", "b"};
        // "\r\n", "\n" and "\r" each end a line. "\r\r" gives one empty entry, blanks around " b "
        // are kept, and "W" and "anna" are dropped as the first two lines.
        QTest::newRow("line breaks of the body")
            << QByteArray("W\r\nanna\nhaus\r\r b ") << QString() << QStringList{"haus", "", " b "};
        // Entries are neither sorted nor de-duplicated.
        QTest::newRow("duplicates and order kept")
            << QByteArray("W<br>anna<br>zeta<br>alpha<br>zeta") << QString()
            << QStringList{"zeta", "alpha", "zeta"};
    }

    // Each row sends exactly one request. Success disables both edits, keeps Login enabled and
    // selects nothing; failure restores the state before login. Either way the typed user and
    // password remain.
    void loginAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, dialog);
        QFETCH(QStringList, hosts);

        WindowFixture f;
        OpenFromMenu(f);
        DialogCloser dialogs;
        f.service.setAnswerForPath("/userhosts.php", Answer::text(200, answer));

        Login(f, User, Password);

        QCOMPARE(f.service.requests().size(), 1);
        if (dialog.isEmpty()) {
            QCOMPARE(dialogs.texts(), QStringList());
            QCOMPARE(WindowState(), QStringLiteral("hosts=[%1] selected=-1 hostControls=shown "
                                                   "edits=disabled/disabled login=enabled")
                                        .arg(hosts.join(u'|')));
        } else {
            QCOMPARE(dialogs.texts(), QStringList{dialog});
            QCOMPARE(WindowState(), StateBeforeLogin);
        }
        QCOMPARE(UserEdit()->text(), User);
        QCOMPARE(PasswordEdit()->text(), Password);
    }

    void loginRequest_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("target");

        // Empty values still send both keys with nothing after '='.
        QTest::newRow("empty values")
            << QString() << QString() << QByteArray("/userhosts.php?user=&password=");
        // Blanks become %20, '&', '=' and '#' become %26, %3D and %23, and 'ü' is sent as its
        // UTF-8 bytes %C3%BC.
        QTest::newRow("blanks, separators, non-ASCII")
            << QStringLiteral(" anna ") << QStringLiteral("a&b=c#dü")
            << QByteArray("/userhosts.php?user=%20anna%20&password=a%26b%3Dc%23d%C3%BC");
    }

    void loginRequest()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QByteArray, target);

        WindowFixture f;
        OpenFromMenu(f);
        f.service.setAnswerForPath("/userhosts.php", Answer::text(200, HostAnswer));

        Login(f, user, password);

        // Compares the whole request as expectedGet builds it, not only its target.
        QCOMPARE(f.service.requests(), QList<QByteArray>{f.service.expectedGet(target)});
    }

    void failedLoginChangesNothing_data()
    {
        QTest::addColumn<bool>("afterSuccessfulLogin");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("dialog");

        // Two times three rows, plus the short-answer row below, give seven rows named like "after
        // a login, 500".
        for (const bool after : {false, true}) {
            const char* const when = after ? "after a login, " : "";
            for (const char* failure : {"refused", "500", "302"}) {
                QTest::addRow("%s%s", when, failure) << after << QString(failure) << LoginFailed;
            }
        }
        // The short answer is tried only after a login; loginAnswer covers it on a fresh window.
        QTest::newRow("after a login, short answer")
            << true << QStringLiteral("short") << NoHostsFound;
    }

    void failedLoginChangesNothing()
    {
        QFETCH(bool, afterSuccessfulLogin);
        QFETCH(QString, failure);
        QFETCH(QString, dialog);

        WindowFixture f;
        OpenFromMenu(f);
        DialogCloser dialogs;
        if (afterSuccessfulLogin) {
            // One queued answer serves the first login; the failing answer is queued afterwards,
            // so it meets the second click.
            f.service.enqueue(Answer::text(200, HostAnswer));
            Login(f, User, Password);
            // A chosen host gives the earlier state a selection that the failed login must keep.
            Hosts()->setCurrentIndex(0);
        }
        const QString before = WindowState();

        // The optional creates a ClosedPort only for the refused row and keeps it alive until the
        // test ends, while the service address points at it.
        std::optional<ClosedPort> closedPort;
        if (failure == "refused")
            SetServiceBaseAddress(closedPort.emplace().baseAddress());
        else if (failure == "500")
            f.service.enqueue(Answer::text(500, "Fehler"));
        else if (failure == "302")
            f.service.enqueue(Answer::text(302, HostAnswer, {"Location: /userhosts.php"}));
        else
            f.service.enqueue(Answer::text(200, "<br>"));
        Click(f, "LoginB");

        QCOMPARE(dialogs.texts(), QStringList{dialog});
        QCOMPARE(WindowState(), before);
        // For example, a 500 after a login expects 1 + 1 = 2 requests, while refused without an
        // earlier login expects 0, since nothing reaches the service.
        QCOMPARE(f.service.requests().size(),
                 (afterSuccessfulLogin ? 1 : 0) + (failure == "refused" ? 0 : 1));
    }

    // A password that the settings file cannot hold is refused before the login sends it, with
    // the message a save gives; the edits stay open, and the corrected password logs in.
    void loginRefusesUnstorablePassword()
    {
        WindowFixture f;
        OpenFromMenu(f);
        DialogCloser dialogs;
        f.service.setAnswerForPath("/userhosts.php", Answer::text(200, HostAnswer));

        // '€' cannot be stored, so the login must stop before any request: zero requests and the
        // untouched state below.
        Login(f, User, QStringLiteral("5€"));

        QCOMPARE(dialogs.texts(), QStringList{UnstorablePassword});
        QCOMPARE(f.service.requests(), QList<QByteArray>());
        QCOMPARE(WindowState(), StateBeforeLogin);

        Login(f, User, Password);

        // Still one dialog in total: the corrected login adds none.
        QCOMPARE(dialogs.texts().size(), 1);
        QCOMPARE(f.service.requests().size(), 1);
        QCOMPARE(HostControlsState(), QStringLiteral("shown"));
    }

    // A second login replaces the entries, drops the choice and returns the first answer's cookie.
    void secondLogin()
    {
        WindowFixture f;
        OpenFromMenu(f);
        // The cookie set by this first answer must come back with the second login request.
        f.service.enqueue(Answer::text(200, HostAnswer, {"Set-Cookie: sitzung=42; Path=/"}));
        f.service.enqueue(Answer::text(200, "W<br>anna<br>neu.example"));
        Login(f, User, Password);
        Hosts()->setCurrentIndex(1);

        Click(f, "LoginB");

        // The new list replaces the old, and the earlier choice of index 1 is dropped to -1.
        QCOMPARE(WindowState(), QStringLiteral("hosts=[neu.example] selected=-1 hostControls=shown "
                                               "edits=disabled/disabled login=enabled"));
        const QByteArray target = "/userhosts.php?user=anna&password=s3cr%26t";
        QCOMPARE(f.service.requests(),
                 (QList<QByteArray>{f.service.expectedGet(target),
                                    f.service.expectedGet(target, "sitzung=42")}));
    }

    // --- Save ----------------------------------------------------------------------------

    void firstSaveWritesTheFileAndHandsBack()
    {
        WindowFixture f;
        OpenFromMenu(f);
        // The timer is switched off before saving so the check below shows that the save turns it
        // on again.
        Client->Minimierungstimer.SetEnabled(false);
        DialogCloser dialogs;
        LoginAndChoose(f, 5);
        // Removing the file makes the save create it, and clearing requests leaves only the save's
        // own requests to count.
        QFile::remove(f.settingsPath());
        f.service.clearRequests();

        Click(f, "Speichern");

        QCOMPARE(dialogs.texts(), QStringList());
        QCOMPARE(f.settingsBytes(), SavedFile("buero.example", 5));
        QCOMPARE(SetupGespeichert, QStringLiteral("Ja"));
        // The update request comes first, then the address query.
        QCOMPARE(HttpTestServer::targets(f.service.requests()),
                 (QByteArrayList{UpdateTarget, "/ip.php"}));
        QVERIFY(f.notifications.waitForNotifications(1));
        QCOMPARE(f.notifications.notifications().first().body,
                 QStringLiteral("IP-Update erfolgreich"));
        // 5 minutes become 5 × 60000 = 300000 ms.
        QCOMPARE(Client->UpdateTimer.Interval(), 5 * 60000);
        QVERIFY(SetupForm->isHidden());
        QVERIFY(!MainWindowClosed());
        QVERIFY(Client->Minimierungstimer.Enabled());
        // Minimising follows later from the timer, so QTRY_VERIFY polls instead of checking once.
        QTRY_VERIFY(Client->isMinimized());
    }

    void saveUnderALocaleWithOtherDigits()
    {
        // Widgets take the default locale when they are created; the interval must still be
        // written in decimal digits.
        const QLocale previous;
        // This locale uses digits other than 0 to 9, so a locale-formatted interval would not
        // match the expected file.
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
        // The guard restores the default even when a failed QCOMPARE returns early from this
        // function.
        const auto restore = qScopeGuard([&previous] { QLocale::setDefault(previous); });
        WindowFixture f;
        OpenFromMenu(f);
        LoginAndChoose(f, 5);
        DialogCloser dialogs;

        Click(f, "Speichern");

        QCOMPARE(dialogs.texts(), QStringList());
        QCOMPARE(f.settingsBytes(), SavedFile("buero.example", 5));
    }

    void saveStops_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("dialog"); // empty: any one message

        // An empty dialog column accepts any single message, since only the count and absence of
        // '€' are checked for this row.
        QTest::newRow("interval text no number") << QStringLiteral("interval") << QString();
        QTest::newRow("no host selected") << QStringLiteral("host") << NoHostChosen;
        QTest::newRow("password beyond the stored form")
            << QStringLiteral("password") << UnstorablePassword;
    }

    // A save that stops before the file is written leaves file, mark and main window alone.
    void saveStops()
    {
        QFETCH(QString, fault);
        QFETCH(QString, dialog);

        WindowFixture f;
        OpenFromMenu(f);
        DialogCloser dialogs;
        LoginAndChoose(f, 5);
        if (fault == "interval")
            Interval()->findChild<QLineEdit*>()->clear();
        else if (fault == "host")
            Hosts()->setCurrentIndex(-1);
        else
            PasswordEdit()->setText(QStringLiteral("5€"));
        // A different earlier file lets the checks below see that the stopped save left it byte
        // for byte.
        const QByteArray earlierFile = CompleteSettingsFile("alt", "alt", "alt", 7);
        f.writeSettings(earlierFile);
        f.service.clearRequests();

        Click(f, "Speichern");

        QCOMPARE(dialogs.texts().size(), 1);
        if (!dialog.isEmpty())
            QCOMPARE(dialogs.texts().first(), dialog);
        // Holds for every row: no message repeats the unstorable character.
        QVERIFY(!dialogs.texts().first().contains(u'€'));
        QCOMPARE(f.settingsBytes(), earlierFile);
        QCOMPARE(SetupGespeichert, QString());
        QVERIFY(!SetupIni);
        QCOMPARE(f.service.requests(), QList<QByteArray>());
        QVERIFY(!SetupForm->isHidden());

        // No save has succeeded in this run, so closing the settings window also closes the main
        // window.
        SetupForm->close();
        QVERIFY(MainWindowClosed());
    }

    // A pasted line break would otherwise become a key line of its own in the settings file.
    void pastedUserNameStaysOneLine()
    {
        WindowFixture f;
        OpenFromMenu(f);
        // The pasted text holds "\r\n" and "\n", which could otherwise split the user name across
        // lines of the file.
        QGuiApplication::clipboard()->setText(QStringLiteral("anna\r\nEinstellungen=Nein\n"));
        UserEdit()->setFocus();
        QTest::keyClick(UserEdit(), Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(UserEdit(), Qt::Key_Return);
        // The line breaks are dropped and the rest is joined; Return leaves the text as it is.
        QCOMPARE(UserEdit()->text(), QStringLiteral("annaEinstellungen=Nein"));
    }

    void saveWithFailingUpdate()
    {
        WindowFixture f;
        OpenFromMenu(f);
        Client->Minimierungstimer.SetEnabled(false);
        DialogCloser dialogs;
        LoginAndChoose(f, 3);
        // Replaces the path answer that LoginAndChoose set, so only the update fails.
        f.service.setAnswerForPath("/update.php", Answer::text(500, "kaputt"));
        f.service.clearRequests();

        Click(f, "Speichern");

        QCOMPARE(dialogs.texts().size(), 1);
        // The error message must not expose the password.
        QVERIFY(!dialogs.texts().first().contains(Password));
        QCOMPARE(f.settingsBytes(), SavedFile("buero.example", 3));
        QCOMPARE(SetupGespeichert, QStringLiteral("Ja"));
        // A failed update sends no address query afterwards.
        QCOMPARE(HttpTestServer::targets(f.service.requests()), QByteArrayList{UpdateTarget});
        QCOMPARE(Client->UpdateTimer.Interval(), 3 * 60000);
        QVERIFY(!SetupForm->isHidden());
        // The minimise timer stays off, and the window stays open.
        QVERIFY(!Client->Minimierungstimer.Enabled());
        QCOMPARE(f.notifications.notifications().size(), 0);

        // A save did succeed, so closing the window here leaves the main window up.
        SetupForm->close();
        QVERIFY(SetupForm->isHidden());
        QVERIFY(!MainWindowClosed());
    }

    // After a save the window comes back with the host controls and the stored choice; a further
    // save writes and sends again.
    void saveAgainFromTheMenu()
    {
        WindowFixture f;
        OpenFromMenu(f);
        DialogCloser dialogs;
        LoginAndChoose(f, 5);
        Click(f, "Speichern");
        QVERIFY(SetupForm->isHidden());
        // Changes made while the window is hidden; the reopened window must show the stored host 1
        // and interval 5 instead.
        Hosts()->setCurrentIndex(0);
        Interval()->setValue(1);
        f.service.clearRequests();

        f.runAsEvent([] { Client->SettingsClick(); });

        // After a save, Login is locked as well as the edits, and nothing is sent on reopening.
        QCOMPARE(WindowState(),
                 QStringLiteral("hosts=[haus.example|buero.example] selected=1 hostControls=shown "
                                "edits=disabled/disabled login=disabled"));
        QCOMPARE(Interval()->value(), 5);
        QCOMPARE(f.service.requests(), QList<QByteArray>());

        Interval()->setValue(60);
        Click(f, "Speichern");

        QCOMPARE(dialogs.texts(), QStringList());
        QCOMPARE(f.settingsBytes(), SavedFile("buero.example", 60));
        QCOMPARE(HttpTestServer::targets(f.service.requests()),
                 (QByteArrayList{UpdateTarget, "/ip.php"}));
        QVERIFY(SetupForm->isHidden());
        QVERIFY(!MainWindowClosed());
    }

    // --- Show and close ------------------------------------------------------------------

    void showFillsTheEditsFromTheFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QByteArray>("fileAfter");

        const QByteArray complete = SavedFile("haus.example", 5);
        // Expected to stay unchanged on disk and to fill neither edit.
        const QByteArray unreadable = "\xEF\xBB\xBF[Tolvex]\nBenutzername=\xFF\n";
        // Without a file the edits are empty, the interval is 1, and afterwards the file holds
        // only the three-byte prefix.
        QTest::newRow("no file") << QByteArray() << QString() << QString() << 1
                                 << QByteArray("\xEF\xBB\xBF");
        // mid(3) drops the three-byte prefix and each "\n" becomes "\r\n". Showing the window
        // rewrites the file into the exact form a save produces.
        QTest::newRow("complete file from an earlier run, written by hand")
            << complete.mid(3).replace("\n", "\r\n") << User << Password << 5 << complete;
        QTest::newRow("unreadable file") << unreadable << QString() << QString() << 1 << unreadable;
    }

    // Without a save in this run the window shows only the login controls, and closing it ends the
    // program, whatever the file holds.
    void showFillsTheEditsFromTheFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, minutes);
        QFETCH(QByteArray, fileAfter);

        WindowFixture f;
        // An empty row writes no file at all.
        if (!file.isEmpty())
            f.writeSettings(file);
        DialogCloser dialogs;

        OpenFromMenu(f);

        QCOMPARE(UserEdit()->text(), user);
        QCOMPARE(PasswordEdit()->text(), password);
        QCOMPARE(WindowState(), StateBeforeLogin);
        QCOMPARE(Interval()->value(), minutes);
        QCOMPARE(f.settingsBytes(), fileAfter);
        QCOMPARE(dialogs.texts(), QStringList());
        QCOMPARE(f.service.requests(), QList<QByteArray>());

        // The menu entry on the open window only brings it to the front: nothing is read again.
        f.writeSettings(CompleteSettingsFile("neu", "neu", "neu.example", 9));
        // Sent while the window is open; the edit still shows the first values, not "neu".
        f.runAsEvent([] { Client->SettingsClick(); });
        QCOMPARE(UserEdit()->text(), user);

        SetupForm->close();
        QVERIFY(MainWindowClosed());
    }

    // With complete settings, showing the main window hides the settings window without counting
    // as a close, so the main window stays up.
    void startUpHidingRunsNoCloseRule()
    {
        WindowFixture f;
        f.writeSettings(CompleteSettingsFile(User, Password, "haus.example", 5));
        f.service.setAnswerForPath("/update.php", Answer::text(200, "OK"));
        f.service.setAnswerForPath("/ip.php", Answer::text(200, "203.0.113.7"));
        SetupForm->Show();

        Client->Show();

        QVERIFY(SetupForm->isHidden());
        QVERIFY(!MainWindowClosed());
    }

    // --- The first run through the program's own start-up -------------------------------

    void firstRunEndToEnd();
    // These four are defined below the class and drive the program's own start-up through
    // f.runProgram.
    void firstRunSaveWithFailingUpdate();
    void firstRunClosedWithoutSave();
    void eachShowingFocusesTheFirstEnabledControl();
};

namespace {

// Later than the main window's minimise timer would tick, had the first run not stopped it.
constexpr std::chrono::milliseconds DriveAfter{300};

// What a user does in the first-run settings window before saving: log in, choose the second
// host and type an interval of 7.
void LoginAndChooseLikeAUser()
{
    // keyClicks types character by character, so input handlers run as for a user.
    QTest::keyClicks(UserEdit(), User);
    QTest::keyClicks(PasswordEdit(), Password);
    QTest::mouseClick(Find<QPushButton>("LoginB"), Qt::LeftButton);
    // The test expects buero.example after two Down presses from no selection, matching
    // SavedFile("buero.example", 7).
    QTest::keyClick(Hosts(), Qt::Key_Down);
    QTest::keyClick(Hosts(), Qt::Key_Down);
    // Ctrl+A selects the spin box text so the typed "7" replaces it.
    QTest::keyClick(Interval(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Interval(), QStringLiteral("7"));
}

void SaveLikeAUser()
{
    QTest::mouseClick(Find<QPushButton>("Speichern"), Qt::LeftButton);
}

} // namespace

void TestSetup::firstRunEndToEnd()
{
    WindowFixture f;
    f.service.setAnswerForPath("/userhosts.php", Answer::text(200, HostAnswer));
    f.service.setAnswerForPath("/update.php", Answer::text(200, "OK"));
    f.service.setAnswerForPath("/ip.php", Answer::text(200, "203.0.113.7"));

    // Each flag starts at the opposite of its expected outcome, so a callback that never runs
    // fails the checks instead of passing.
    bool modalAtStart = false;
    bool minimisedAtSave = true;
    qint64 minimisedAfterMs = -1;
    QElapsedTimer sinceSave;
    QTimer watchMainWindow;

    const ProgramRunResult result = f.runProgram(
        [&] {
            // At start the settings window must be shown modally over a visible main window.
            modalAtStart = SetupForm->IsShownModally() && !Client->isHidden();
            LoginAndChooseLikeAUser();
            // The save starts the main window's minimise timer.
            sinceSave.start();
            SaveLikeAUser();
            minimisedAtSave = Client->isMinimized();
            // Polls every 5 ms. On the first minimised sight it records the time since the save
            // and closes the main window, which ends the run.
            QObject::connect(&watchMainWindow, &QTimer::timeout, [&] {
                if (!Client->isMinimized())
                    return;
                minimisedAfterMs = sinceSave.elapsed();
                watchMainWindow.stop();
                Client->Close();
            });
            watchMainWindow.start(5);
        },
        DriveAfter);

    QCOMPARE(result.exitCode, 0);
    QVERIFY(!result.hung);
    QVERIFY(modalAtStart);
    QCOMPARE(f.settingsBytes(), SavedFile("buero.example", 7));
    QCOMPARE(
        HttpTestServer::targets(f.service.requests()),
        (QByteArrayList{"/userhosts.php?user=anna&password=s3cr%26t", UpdateTarget, "/ip.php"}));
    QVERIFY(f.notifications.waitForNotifications(1));
    QCOMPARE(f.notifications.notifications().first().summary, QStringLiteral("Tolvex-Client"));
    QCOMPARE(f.notifications.notifications().first().body, QStringLiteral("IP-Update erfolgreich"));
    QVERIFY(!minimisedAtSave);
    // Not before the minimise timer's 200 ms have passed, give or take the clocks' rounding.
    QVERIFY2(minimisedAfterMs >= 190 && minimisedAfterMs < 5000,
             qPrintable(QString::number(minimisedAfterMs)));
    // After the run has ended, Client must be null.
    QCOMPARE(Client, nullptr);
}

// The settings stay written; closing the window afterwards lets start-up go on, and the main
// window stays as it is, since no minimise timer runs.
void TestSetup::firstRunSaveWithFailingUpdate()
{
    WindowFixture f;
    f.service.setAnswerForPath("/userhosts.php", Answer::text(200, HostAnswer));
    f.service.setAnswerForPath("/update.php", Answer::text(503, "Wartung"));
    DialogCloser dialogs;

    bool openAfterSave = false;
    bool mainWindowUpLater = false;
    const ProgramRunResult result = f.runProgram(
        [&] {
            LoginAndChooseLikeAUser();
            SaveLikeAUser();
            // After the failed update the window must still be open and modal.
            openAfterSave = SetupForm->IsShownModally() && !SetupForm->isHidden();
            SetupForm->close();
            // 400 ms is past the 200 ms minimise delay, so a wrongly started timer would be seen.
            // Client as context ties the callback to it.
            QTimer::singleShot(400, Client, [&] {
                mainWindowUpLater = !Client->isHidden() && !Client->isMinimized();
                Client->Close();
            });
        },
        DriveAfter);

    QCOMPARE(result.exitCode, 0);
    QVERIFY(!result.hung);
    // Exactly one dialog, from the failed update.
    QCOMPARE(dialogs.texts().size(), 1);
    QVERIFY(openAfterSave);
    QVERIFY(mainWindowUpLater);
    QCOMPARE(f.settingsBytes(), SavedFile("buero.example", 7));
    QCOMPARE(f.notifications.notifications().size(), 0);
}

void TestSetup::firstRunClosedWithoutSave()
{
    WindowFixture f;

    // Closing without a save still exits with 0, writes only the prefix and sends nothing.
    const ProgramRunResult result = f.runProgram([] { SetupForm->close(); }, DriveAfter);

    QCOMPARE(result.exitCode, 0);
    QVERIFY(!result.hung);
    QCOMPARE(f.settingsBytes(), QByteArray("\xEF\xBB\xBF"));
    QCOMPARE(f.service.requests(), QList<QByteArray>());
    QCOMPARE(SetupGespeichert, QString());
}

namespace {

// The name of the control that has the keyboard focus, once the window system has settled.
QString FocusedControl()
{
    // The short wait lets pending focus events arrive before the focus is read.
    QTest::qWait(20);
    const QWidget* focused = QApplication::focusWidget();
    return focused == nullptr ? QStringLiteral("none") : focused->objectName();
}

void OpenFromMenuLikeAUser()
{
    // Triggers the menu action named "Settings", the path a user takes, instead of calling
    // SettingsClick.
    Client->findChild<QAction*>(QStringLiteral("Settings"))->trigger();
}

} // namespace

// In a run that started with complete settings, and again after a save in the run, whatever held
// the focus when the window went.
void TestSetup::eachShowingFocusesTheFirstEnabledControl()
{
    WindowFixture f;
    f.writeSettings(CompleteSettingsFile(User, Password, "haus.example", 5));
    f.service.setAnswerForPath("/userhosts.php", Answer::text(200, HostAnswer));
    // Every path without its own answer gets "OK", covering the save's update and address
    // requests.
    f.service.setDefaultAnswer(Answer::text(200, "OK"));
    QStringList focused;

    const ProgramRunResult result = f.runProgram([&focused] {
        // The guard closes the main window even when a QVERIFY returns early, so the run ends
        // instead of waiting.
        const auto end = qScopeGuard([] { Client->Close(); });
        OpenFromMenuLikeAUser();
        focused << FocusedControl();
        // The user and password come from the settings file written above.
        QTest::mouseClick(Find<QPushButton>("LoginB"), Qt::LeftButton);
        QTest::keyClick(Hosts(), Qt::Key_Down);
        SaveLikeAUser();
        QVERIFY(SetupForm->isHidden());
        // Edits and Login are locked now.
        OpenFromMenuLikeAUser();
        focused << FocusedControl();
    });

    QVERIFY(result.driven);
    // First showing: the user edit gets focus. After the save the edits and Login are locked, so
    // the host list is the first enabled control.
    QCOMPARE(focused, (QStringList{"BenutzernameE", "Hostauswahl"}));
}

QTEST_MAIN(TestSetup)
#include "test_setup.moc"
