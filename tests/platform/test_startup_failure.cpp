// The last-chance report of a failure that escapes before the event loop runs.
#include <QProcess>
#include <QTest>

class TestStartupFailure : public QObject
{
    Q_OBJECT
private slots:
    void reportsOnStandardErrorAndExitsWithOne();
};

void TestStartupFailure::reportsOnStandardErrorAndExitsWithOne()
{
    QProcess program;
    program.start(QStringLiteral(FAILING_STARTUP_PROGRAM));
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);

    const QString report = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(report.contains(QStringLiteral("ConvertError")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("failing_startup_program")), qPrintable(report));
    QVERIFY2(report.contains(QRegularExpression(QStringLiteral("0x[0-9a-f]+"))),
             qPrintable(report));
    QVERIFY2(report.contains(QString::fromUtf8("'x' ist kein gültiger Wert.")), qPrintable(report));
    QVERIFY(program.readAllStandardOutput().isEmpty());
}

QTEST_MAIN(TestStartupFailure)
#include "test_startup_failure.moc"
