// Window timers: fresh periods, no ticks at 0 or less, no tick inside the timer's own tick.
#include "platform/application.h"
#include "platform/timer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>

// Each test gets a fresh Application in init, dropped again in cleanup, for the platform::Timer
// objects made inside it.
class TestTimer : public QObject
{
    Q_OBJECT
private slots:
    void init() { application_ = std::make_unique<platform::Application>("tests/program"); }
    void cleanup() { application_.reset(); }
    void intervalSetMidPeriod_data();
    void intervalSetMidPeriod();
    void noTicksAtZeroOrLessUntilAPositiveInterval_data();
    void noTicksAtZeroOrLessUntilAPositiveInterval();
    void disablingStopsAndEnablingStartsAFreshPeriod();
    void noTickWhileItsOwnTickRuns();

private:
    std::unique_ptr<platform::Application> application_;
};

void TestTimer::intervalSetMidPeriod_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("freshPeriod");
    // 300 equals the constructor's interval, so this row's SetInterval changes nothing.
    QTest::newRow("same interval keeps the running period") << 300 << false;
    QTest::newRow("other interval starts a fresh period") << 301 << true;
}

void TestTimer::intervalSetMidPeriod()
{
    QFETCH(int, interval);
    QFETCH(bool, freshPeriod);
    int ticks = 0;
    qint64 tickedAt = -1;
    QElapsedTimer clock;
    clock.start();
    platform::Timer timer(300, true, [&] {
        if (++ticks == 1)
            tickedAt = clock.elapsed();
    });
    // Half the 300 ms period passes before the interval is set, so a restarted period shows as 150
    // + 301 = 451 ms rather than about 300.
    QTest::qWait(150);
    timer.SetInterval(interval);
    // The timer is already enabled here; in the kept row, enabling it again must not restart the
    // running period.
    timer.SetEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(ticks > 0, 2000);
    // Kept: the tick comes 300 ms after the start; fresh: 301 ms after the change at 150 ms.
    QVERIFY2(freshPeriod ? tickedAt >= 440 : tickedAt < 420, qPrintable(QString::number(tickedAt)));
}

void TestTimer::noTicksAtZeroOrLessUntilAPositiveInterval_data()
{
    QTest::addColumn<int>("interval");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -300000;
}

void TestTimer::noTicksAtZeroOrLessUntilAPositiveInterval()
{
    QFETCH(int, interval);
    int ticks = 0;
    platform::Timer timer(20, true, [&] { ++ticks; });
    // The timer stays enabled, so only the interval of 0 or less keeps ticks away, over 150 ms,
    // which is more than seven of its 20 ms periods.
    timer.SetInterval(interval);
    QTest::qWait(150);
    QCOMPARE(ticks, 0);

    QElapsedTimer clock;
    clock.start();
    // A positive interval starts counting from this call, so the first tick comes no earlier than
    // 100 ms later; the bound of 95 allows for coarse timer rounding.
    timer.SetInterval(100);
    QTRY_VERIFY_WITH_TIMEOUT(ticks > 0, 2000);
    QVERIFY(clock.elapsed() >= 95);
}

void TestTimer::disablingStopsAndEnablingStartsAFreshPeriod()
{
    int ticks = 0;
    platform::Timer timer(20, true, [&] { ++ticks; });
    QTRY_VERIFY_WITH_TIMEOUT(ticks > 0, 2000);
    timer.SetEnabled(false);
    // Read after disabling, so a tick counted before the call does not fail the comparison below.
    const int ticksWhenStopped = ticks;
    QTest::qWait(100);
    QCOMPARE(ticks, ticksWhenStopped);

    // Changed while disabled: the 200 ms period must start only at SetEnabled(true), which is why
    // the clock starts just before that call.
    timer.SetInterval(200);
    ticks = 0;
    QElapsedTimer clock;
    clock.start();
    timer.SetEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(ticks > 0, 2000);
    QVERIFY(clock.elapsed() >= 195);
}

void TestTimer::noTickWhileItsOwnTickRuns()
{
    int running = 0;
    int mostAtOnce = 0;
    int ticks = 0;
    platform::Timer* timerPointer = nullptr;
    platform::Timer timer(10, true, [&] {
        ++ticks;
        // running counts ticks in progress, so a tick started inside another would raise
        // mostAtOnce to 2.
        mostAtOnce = std::max(mostAtOnce, ++running);
        // Waits in a nested loop, as a tick does while its error dialog is open.
        platform::Application::Instance().RunNestedLoop([] {
            QEventLoop wait;
            QTimer::singleShot(100, &wait, &QEventLoop::quit);
            return wait.exec();
        });
        --running;
        // Disabled within the second tick, so no third one follows and the count stays at 2.
        if (ticks == 2)
            timerPointer->SetEnabled(false);
    });
    // The lambda reads timerPointer only from its second tick on, and the timer does not yet exist
    // when the lambda is built.
    timerPointer = &timer;
    QTRY_COMPARE_WITH_TIMEOUT(ticks, 2, 3000);
    QCOMPARE(mostAtOnce, 1);
}

QTEST_MAIN(TestTimer)
#include "test_timer.moc"
