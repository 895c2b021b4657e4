// The About window shown modally, as the menu shows it: OK ends the modal showing and hides the
// window, and the same window serves the next showing.

#include "client/info.h"
#include "platform/application.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestAboutBox : public QObject
{
    Q_OBJECT

private slots:
    void okEndsEachModalShowing();
};

void TestAboutBox::okEndsEachModalShowing()
{
    platform::Application application("tolvex-client");
    application.Initialize();
    TAboutBox box;
    auto* ok = box.findChild<QPushButton*>("Button1");
    QVERIFY(ok);

    for (int showing = 1; showing <= 2; ++showing) {
        bool clicked = false;
        bool timedOut = false;
        QTimer::singleShot(0, &box, [&] {
            if (box.isVisible() && box.IsShownModally()) {
                clicked = true;
                QTest::mouseClick(ok, Qt::LeftButton);
            }
        });
        // Should OK fail to end the showing, every event loop is left so that the test ends.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [&] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        watchdog.start(5000);

        box.ShowModal();

        QVERIFY2(clicked, "the window was not shown modally");
        QVERIFY2(!timedOut, "OK did not end the modal showing");
        QVERIFY(!box.isVisible());
        QVERIFY(!box.IsShownModally());
    }
}

QTEST_MAIN(TestAboutBox)
#include "test_about_box.moc"
