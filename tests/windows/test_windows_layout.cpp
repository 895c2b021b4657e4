// The three stored window layouts, loaded onto plain widgets: places, texts, fonts, what is
// visible at creation, the fill, the fixed sizes, the settings window's focus order, the visible
// keyboard focus, the menu and the event bindings that the form class reads from the layouts.

#include "platform/picture.h"
#include "ui_Info.h"
#include "ui_Programm.h"
#include "ui_Setup.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QColor kFill(0x41, 0x8E, 0xE1);

// Contrast ratio of two colours by their relative luminance, from 1 (none) to 21.
double Contrast(const QColor& a, const QColor& b)
{
    // Relative luminance: each channel from 0 to 1 is linearised, then weighted with green
    // heaviest, so white gives 1 and black gives 0.
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double channel) {
            // Below the threshold the curve is a straight line: a channel of 0.02 gives about
            // 0.00155, while 0.5 gives (0.555 / 1.055)^2.4, about 0.214.
            return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Argument order doesn't matter, since the brighter colour always goes on top. White against
    // black gives (1 + 0.05) / (0 + 0.05) = 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// All three groups are checked, so the fill and the label colour hold whether the window is
// active, inactive or disabled.
const QPalette::ColorGroup kColorGroups[] = {QPalette::Active, QPalette::Inactive,
                                             QPalette::Disabled};

// The first matching cast wins, in this order. A picture yields its resource path, so a row can
// compare ":/Logo.png" like a caption. Widgets of any other type, such as the menu bar, combo box
// or spin box, yield an empty string, which their rows expect as "".
QString TextOf(const QWidget* widget)
{
    if (auto label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (auto button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    if (auto edit = qobject_cast<const QLineEdit*>(widget)) {
        return edit->text();
    }
    if (auto picture = qobject_cast<const platform::Picture*>(widget)) {
        return picture->picture();
    }
    return {};
}

} // namespace

// Every test reads the three windows built once in initTestCase, except keyboardFocusIsVisible,
// which builds its own.
class TestWindowsLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void windows_data();
    void windows();
    void components_data();
    void components();
    void settingsFocusOrder();
    void menuStructure();
    void menu_data();
    void menu();
    void settingsControls();
    void embeddedPictures();
    void keyboardFocusIsVisible_data();
    void keyboardFocusIsVisible();

private:
    QWidget* Window(const QString& name);
    QWidget* Component(const QString& window, const QString& name);

    // These windows are shared across test functions, and the tests that use them only read them,
    // so the order in which test functions run doesn't matter.
    QWidget client_;
    QWidget setupForm_;
    QWidget aboutBox_;
    // These hold pointers to the widgets that setupUi creates. They are filled in initTestCase,
    // before any test function uses them.
    Ui::Client clientUi_;
    Ui::SetupForm setupUi_;
    Ui::AboutBox aboutUi_;
};

void TestWindowsLayout::initTestCase()
{
    // The pictures live in a static library, whose resource initialiser nothing else pulls in.
    Q_INIT_RESOURCE(resources);
    // setupUi also gives each window its objectName when it has none, and Window() matches on that
    // name.
    clientUi_.setupUi(&client_);
    setupUi_.setupUi(&setupForm_);
    aboutUi_.setupUi(&aboutBox_);
    // Font sizes come from the components' style sheets, which take effect at polishing, as on
    // a window's first showing.
    for (QWidget* window : {&client_, &setupForm_, &aboutBox_}) {
        // Without this, fonts would still be the defaults, and the pixel-size checks in
        // components() would fail.
        window->ensurePolished();
    }
}

// Returns null for an unknown name, which each caller turns into a failed verify.
QWidget* TestWindowsLayout::Window(const QString& name)
{
    for (QWidget* window : {&client_, &setupForm_, &aboutBox_}) {
        if (window->objectName() == name) {
            return window;
        }
    }
    return nullptr;
}

QWidget* TestWindowsLayout::Component(const QString& window, const QString& name)
{
    QWidget* root = Window(window);
    // Only direct children are searched, so every component in the table must sit directly on its
    // window. Nested widgets, such as a spin box's inner edit, are never found.
    return root ? root->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly) : nullptr;
}

// Each row holds a window's objectName, its title, its fixed size, the handler names stored in
// OnShow and OnClose ("" for none), and whether it is shown at creation.
void TestWindowsLayout::windows_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("clientArea");
    QTest::addColumn<QString>("onShow");
    QTest::addColumn<QString>("onClose");
    QTest::addColumn<bool>("shownAtCreation");

    QTest::newRow("main") << "Client"
                          << "Tolvex-Client" << QSize(215, 180) << "FormShow"
                          << "" << false;
    QTest::newRow("settings") << "SetupForm"
                              << "Tolvex-Setup" << QSize(431, 328) << "FormShow"
                              << "FormClose" << true;
    QTest::newRow("about") << "AboutBox"
                           << "Form1" << QSize(308, 226) << ""
                           << "" << false;
}

void TestWindowsLayout::windows()
{
    QFETCH(QString, window);
    QWidget* root = Window(window);
    QVERIFY(root);

    QTEST(root->windowTitle(), "caption");
    QFETCH(QSize, clientArea);
    // Size, minimum and maximum must all be equal, which means the window can't be resized.
    QCOMPARE(root->size(), clientArea);
    QCOMPARE(root->minimumSize(), clientArea);
    QCOMPARE(root->maximumSize(), clientArea);
    // Without autoFillBackground, the palette's Window colour would not be painted behind the
    // components.
    QVERIFY(root->autoFillBackground());
    for (QPalette::ColorGroup group : kColorGroups) {
        QCOMPARE(root->palette().color(group, QPalette::Window), kFill);
    }
    // These are dynamic properties. A missing property gives an invalid QVariant whose string is
    // empty, so an "" row also passes when the property is absent.
    QTEST(root->property("OnShow").toString(), "onShow");
    QTEST(root->property("OnClose").toString(), "onClose");
    QTEST(root->property("shownAtCreation").toBool(), "shownAtCreation");
}

void TestWindowsLayout::components_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("visible");
    // In logical pixels, like the geometry; 0: the platform's font, untouched by the layout.
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    // Labels only: white text, aligned as given.
    QTest::addColumn<int>("labelAlignment");
    QTest::addColumn<QString>("onClick");

    // These are plain ints so they fit a table column. They are compared with the label's
    // alignment after the vertical bits are masked off.
    const int centred = Qt::AlignHCenter;
    const int left = Qt::AlignLeft;
    const auto row = [](const char* window, const char* name, QRect geometry, const char* text,
                        bool visible, int pixelSize, bool bold, int labelAlignment,
                        const char* onClick) {
        // The row tag is "window.name", for example "SetupForm.LoginB", which keeps tags unique
        // although Image1 exists in two windows.
        QTest::addRow("%s.%s", window, name)
            << window << name << geometry << QString::fromUtf8(text) << visible << pixelSize << bold
            << labelAlignment << onClick;
    };

    // Rows with 0 in pixelSize or labelAlignment skip that check, so their bold value is never
    // read.
    row("Client", "Image1", {0, 24, 209, 81}, ":/Logo.png", true, 0, false, 0, "");
    row("Client", "IPL", {4, 95, 205, 34}, "Ihre aktuelle IP lautet:", true, 14, true, centred, "");
    row("Client", "IPAdresseL", {4, 135, 205, 34}, "", true, 14, true, centred, "");
    row("Client", "Menue", {0, 0, 215, 24}, "", true, 0, false, 0, "");

    row("SetupForm", "LoginB", {152, 160, 265, 33}, "Login", true, 14, false, 0, "LoginBClick");
    row("SetupForm", "BenutzernameE", {152, 96, 265, 30}, "", true, 0, false, 0, "");
    row("SetupForm", "Logo", {16, 8, 401, 81}, ":/Logo.png", true, 0, false, 0, "");
    row("SetupForm", "BenutzerL", {16, 98, 128, 25}, "Benutzername:", true, 14, true, left, "");
    row("SetupForm", "PasswortL", {16, 130, 128, 25}, "Passwort:", true, 14, true, left, "");
    row("SetupForm", "PasswortE", {152, 128, 265, 30}, "", true, 0, false, 0, "");
    // From here to MinutenL, except PasswortL-style labels above, the settings controls start
    // hidden, so their visible column is false.
    row("SetupForm", "Hostauswahl", {152, 200, 265, 33}, "", false, 0, false, 0, "");
    row("SetupForm", "Updateintervall", {152, 240, 153, 30}, "", false, 0, false, 0, "");
    row("SetupForm", "Speichern", {152, 280, 265, 33}, "Speichern", false, 14, false, 0,
        "SpeichernClick");
    row("SetupForm", "HostnameL", {16, 202, 128, 25}, "Hostname:", false, 14, true, left, "");
    row("SetupForm", "UpdateL", {16, 242, 128, 25}, "Updateintervall:", false, 14, true, left, "");
    row("SetupForm", "MinutenL", {312, 242, 88, 25}, "Minuten", false, 14, true, left, "");

    row("AboutBox", "Label1", {88, 24, 193, 17}, "Tolvex Client Mac", true, 14, true, left, "");
    row("AboutBox", "Image1", {16, 24, 50, 50}, ":/Icon.png", true, 0, false, 0, "");
    row("AboutBox", "Label2", {88, 56, 193, 17}, "Version 1.0", true, 14, true, left, "");
    row("AboutBox", "Label3", {16, 96, 273, 17}, "Ein Programm für den Tolvex-Dienst.", true, 14,
        false, left, "");
    row("AboutBox", "Label4", {16, 120, 273, 49},
        "Programm zur automatischen Überprüfung und Aktualisierung von IP-Adressen", true, 14,
        false, left, "");
    row("AboutBox", "Button1", {112, 184, 80, 22}, "OK", true, 0, false, 0, "Button1Click");
}

void TestWindowsLayout::components()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    // These three are fetched by hand because they decide which checks run. The other columns go
    // straight through QTEST.
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QFETCH(int, labelAlignment);
    QWidget* component = Component(window, name);
    QVERIFY2(component, qPrintable(name));

    QTEST(component->geometry(), "geometry");
    QTEST(TextOf(component), "text");
    // isVisibleTo tells whether the component would show once the window is shown, without showing
    // anything.
    QTEST(component->isVisibleTo(Window(window)), "visible");
    QTEST(component->property("OnClick").toString(), "onClick");
    if (pixelSize != 0) {
        QCOMPARE(component->font().pixelSize(), pixelSize);
        QCOMPARE(component->font().bold(), bold);
    }
    // A nonzero alignment marks the row as a label, so any other widget type fails here.
    if (labelAlignment != 0) {
        auto label = qobject_cast<QLabel*>(component);
        QVERIFY(label);
        // Dropping the vertical bits makes AlignHCenter | AlignVCenter compare equal to
        // AlignHCenter.
        QCOMPARE(int(label->alignment() & Qt::AlignHorizontal_Mask), labelAlignment);
        for (QPalette::ColorGroup group : kColorGroups) {
            QCOMPARE(label->palette().color(group, QPalette::WindowText), QColor(Qt::white));
        }
    }
}

void TestWindowsLayout::settingsFocusOrder()
{
    // Walk the whole focus chain once; of the window's own controls only the six may take focus
    // by tab. (A spin box's inner edit is a control of the spin box, not of the window.)
    QStringList order;
    // The focus chain is circular, so starting at the first expected control visits every widget
    // once and makes the list begin with that control.
    QWidget* start = setupUi_.BenutzernameE;
    QWidget* widget = start;
    do {
        // Both TabFocus and StrongFocus contain the TabFocus bit. ClickFocus and NoFocus don't, so
        // such widgets are left out.
        if (widget->parentWidget() == &setupForm_ && (widget->focusPolicy() & Qt::TabFocus)) {
            order << widget->objectName();
        }
        // Using do-while means the start widget itself is checked before the loop condition is
        // tested.
        widget = widget->nextInFocusChain();
    } while (widget != start);

    const QStringList expected = {"BenutzernameE", "PasswortE",       "LoginB",
                                  "Hostauswahl",   "Updateintervall", "Speichern"};
    QCOMPARE(order, expected);
}

void TestWindowsLayout::menuStructure()
{
    // The bar holds "Datei", "Einstellungen" and "Info"; "Datei" opens the other two entries.
    const QList<QAction*> bar = {clientUi_.Datei->menuAction(), clientUi_.Settings,
                                 clientUi_.About};
    const QList<QAction*> submenu = {clientUi_.UpdateErzwingen, clientUi_.Beenden};
    QCOMPARE(clientUi_.Menue->actions(), bar);
    QCOMPARE(clientUi_.Datei->actions(), submenu);
    // Drawn inside the window on every desktop, never moved to a global menu.
    QVERIFY(!clientUi_.Menue->isNativeMenuBar());
}

void TestWindowsLayout::menu_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("onClick");

    QTest::newRow("Datei") << "Datei"
                           << "Datei"
                           << "";
    QTest::newRow("UpdateErzwingen") << "UpdateErzwingen"
                                     << "Update erzwingen"
                                     << "UpdateerzwingenClick";
    QTest::newRow("Beenden") << "Beenden"
                             << "Beenden"
                             << "BeendenClick";
    QTest::newRow("Settings") << "Settings"
                              << "Einstellungen"
                              << "SettingsClick";
    QTest::newRow("About") << "About"
                           << "Info"
                           << "AboutClick";
}

void TestWindowsLayout::menu()
{
    QFETCH(QString, name);
    // Every other row is an action found by its objectName anywhere under the main window.
    QAction* action =
        name == "Datei" ? clientUi_.Datei->menuAction() : client_.findChild<QAction*>(name);
    QVERIFY(action);
    QTEST(action->text(), "text");
    // Datei's row expects "", since opening the submenu has no handler.
    QTEST(action->property("OnClick").toString(), "onClick");
}

void TestWindowsLayout::settingsControls()
{
    QCOMPARE(setupUi_.PasswortE->echoMode(), QLineEdit::Password);
    QCOMPARE(setupUi_.BenutzernameE->echoMode(), QLineEdit::Normal);

    // The combo box starts empty, which leaves no current item, hence -1.
    QCOMPARE(setupUi_.Hostauswahl->count(), 0);
    QCOMPARE(setupUi_.Hostauswahl->currentIndex(), -1);

    // The spin box allows whole steps from 1 to 60 and starts at the lower end.
    QCOMPARE(setupUi_.Updateintervall->minimum(), 1);
    QCOMPARE(setupUi_.Updateintervall->maximum(), 60);
    QCOMPARE(setupUi_.Updateintervall->value(), 1);
    QCOMPARE(setupUi_.Updateintervall->singleStep(), 1);
}

void TestWindowsLayout::embeddedPictures()
{
    // A resource that fails to load gives a null pixmap of size 0x0, so these checks also fail if
    // Q_INIT_RESOURCE did not take effect.
    QCOMPARE(QPixmap(clientUi_.Image1->picture()).size(), QSize(250, 88));
    QCOMPARE(QPixmap(setupUi_.Logo->picture()).size(), QSize(250, 88));
    QCOMPARE(QPixmap(aboutUi_.Image1->picture()).size(), QSize(512, 512));
}

void TestWindowsLayout::keyboardFocusIsVisible_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    // The rows cover the buttons and the combo box of both dialogs.
    for (const char* name : {"LoginB", "Hostauswahl", "Speichern"})
        QTest::addRow("SetupForm.%s", name) << "SetupForm" << name;
    QTest::newRow("AboutBox.Button1") << "AboutBox"
                                      << "Button1";
}

// A control reached with Tab shows a frame that stands out from the window's fill (contrast of
// 3:1 at least), as the window is laid out: on screen, active, every control shown.
void TestWindowsLayout::keyboardFocusIsVisible()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    // Each row builds a fresh window because showing it, focusing it and revealing hidden controls
    // would change what the shared windows report to the other tests.
    QWidget root;
    Ui::SetupForm setupUi;
    Ui::AboutBox aboutUi;
    // Any name other than SetupForm builds the about box.
    if (window == "SetupForm")
        setupUi.setupUi(&root);
    else
        aboutUi.setupUi(&root);
    // Hidden controls can't take focus, so showing them all puts the settings controls that start
    // hidden into reach of Tab.
    for (QWidget* component : root.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        component->setVisible(true);
    root.show();
    root.activateWindow();
    // The row fails here if the window never becomes active, for example on a display without a
    // window manager.
    QVERIFY(QTest::qWaitForWindowActive(&root));
    auto* control = root.findChild<QWidget*>(name);
    QVERIFY(control);

    // Tab is pressed from whatever currently has focus. The cap of 10 covers the six tab stops of
    // the settings window, and a control that is never reached fails at the verify below instead
    // of looping forever.
    for (int tabs = 0; tabs < 10 && !control->hasFocus(); ++tabs)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // A control alone in the focus order keeps the focus: one Tab to reach it by keyboard.
    if (!root.testAttribute(Qt::WA_KeyboardFocusChange))
        QTest::keyClick(control, Qt::Key_Tab);
    QVERIFY(control->hasFocus());

    // The frame is the control's outermost pixel, here on the middle of its left edge. The
    // focused look comes with a pass of the event loop.
    const auto frame = [&root, control] {
        // grab() repaints the whole window on each call, so every retry sees the current look.
        return root.grab().toImage().pixelColor(control->geometry().left(),
                                                control->geometry().center().y());
    };
    // The check is retried for up to 1000 ms. On failure, the message names the colour actually
    // found at the frame.
    QTRY_VERIFY2_WITH_TIMEOUT(Contrast(frame(), kFill) >= 3, qPrintable(frame().name()), 1000);
}

QTEST_MAIN(TestWindowsLayout)
#include "test_windows_layout.moc"
